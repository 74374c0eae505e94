/*
 * Checks two basics of the reducer the test harness builds: an action it has no handler for
 * returns an effect for which isNone() holds and leaves the state equal to a default State, and
 * the harness's id source hands out sequential ids starting at 1.
 */
#include "AppFeatureTestSupport.h"

#include <gtest/gtest.h>

namespace app_feature_reducer_tests {

using namespace AppFeature;

TEST(AppFeatureReducer, ActionsWithoutAHandlerChangeNothingAndStartNothing)
{
    AppFeatureHarness harness;
    const Reducer reducer = harness.reducer();
    State state;
    const Fx effect = reducer(state, Action{actions::SyncToCloud{}});
    EXPECT_TRUE(effect.isNone());
    EXPECT_EQ(state, State{});
}

TEST(AppFeatureReducer, TestIdsCountUpFromOne)
{
    AppFeatureHarness harness;
    const Reducer reducer = harness.reducer();
    // Both calls draw from one counter, so the second id is 2 only because the first call already
    // took 1.
    EXPECT_EQ(reducer.uuid().toString(QUuid::WithoutBraces), QStringLiteral("00000000-0000-0000-0000-000000000001"));
    EXPECT_EQ(reducer.uuid().toString(QUuid::WithoutBraces), QStringLiteral("00000000-0000-0000-0000-000000000002"));
}

} // namespace app_feature_reducer_tests
