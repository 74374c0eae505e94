/*
 * Checks that a RecordingStore records the actions a view sends, and that state set with setState
 * reaches observers the way a reducer's change would.
 */
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

namespace view_test_support_tests {

TEST(RecordingStore, RecordsSentActionsAndTellsObserversOfStateSetByTheTest)
{
    RecordingStore recording;
    QObject view;
    QStringList drafts;
    recording.store.observe(
        &view, [](const AppFeature::State& s) { return s.chatDraft; }, [&](const QString& draft) { drafts << draft; });
    recording.setState([](AppFeature::State& s) { s.chatDraft = QStringLiteral("hi"); });
    recording.store.send(AppFeature::actions::SendChatDraft{});
    // The observer sees the initial empty draft and then "hi". SendChatDraft is recorded but
    // changes nothing, because respond is unset; setState's own action is not recorded, so exactly
    // one action is sent.
    EXPECT_EQ(drafts, (QStringList{QString(), QStringLiteral("hi")}));
    ASSERT_EQ(recording.sent.size(), 1u);
    EXPECT_EQ(recording.sentOf<AppFeature::actions::SendChatDraft>().size(), 1u);
}

} // namespace view_test_support_tests
