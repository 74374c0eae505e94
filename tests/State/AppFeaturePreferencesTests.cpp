/*
 * Checks the preference and presentation actions of the app reducer. The setters change only their
 * own field; language and developer mode outlive the store while the theme does not. A finished
 * sync records the open chat's transcript length, and a failed sync is retried after a fixed delay
 * counted from the last failure. All tests share one harness, clock and reducer, so a second store
 * built later reads what the first one stored, which stands in for a relaunch.
 */
#include "AppFeatureTestSupport.h"

#include "State/AppFeature+Preferences.h"

#include <gtest/gtest.h>

namespace app_feature_preferences_tests {

using namespace AppFeature;

namespace {

// The reducer comes from the harness, so every store in a test shares the same preferences
// storage.
struct PreferencesTest : ::testing::Test {
    AppFeatureHarness harness;
    TestClock clock;
    Reducer reducer = harness.reducer();
};

// lastError is set first so that ClearError has something to reset. A send without a closure
// expects the state to stay unchanged. An unknown theme id is stored as given.
TEST_F(PreferencesTest, PresentationSettersChangeOnlyTheirField)
{
    State initial;
    initial.lastError = QStringLiteral("Delete failed");
    AppFeatureTestStore store(initial, reducer, clock.clock());
    store.send(actions::SetActiveChatSubTab{ChatSubTab::files}, [](State& s) { s.activeChatSubTab = ChatSubTab::files; });
    store.send(actions::SetActiveTab{ActiveTab::code});
    store.send(actions::SetSettingsPresented{true}, [](State& s) { s.showSettings = true; });
    store.send(actions::SetTheme{QStringLiteral("no-such-theme")}, [](State& s) { s.themeID = QStringLiteral("no-such-theme"); });
    store.send(actions::ClearError{}, [](State& s) { s.lastError.reset(); });
    store.send(actions::SyncToCloud{});
    store.send(actions::AppDidResignActive{});
}

// The inner block ends the first store before the "relaunch" is built from a blank state.
TEST_F(PreferencesTest, LanguageAndDeveloperModeAreStoredThemeIsNot)
{
    {
        AppFeatureTestStore store(State{}, reducer, clock.clock());
        store.send(actions::SetLanguage{AppLanguage::en}, [](State& s) { s.language = AppLanguage::en; });
        store.send(actions::SetDeveloperMode{true}, [](State& s) { s.developerMode = true; });
        store.send(actions::SetTheme{QStringLiteral("nord")}, [](State& s) { s.themeID = QStringLiteral("nord"); });
    }
    // A relaunch reads them back.
    AppFeatureTestStore relaunched(State{}, reducer, clock.clock());
    // Task loads the stored language and developer mode. themeID is not in the expectation, so the
    // theme is not restored.
    relaunched.send(actions::Task{}, [](State& s) {
        s.language = AppLanguage::en;
        s.developerMode = true;
    });
}

// With no chat open, only the sync time is recorded. With ses_1 open and three messages loaded,
// the cursor for ses_1 becomes 3.
TEST_F(PreferencesTest, SyncCompletedRecordsTheTranscriptLengthOfTheOpenChat)
{
    AppFeatureTestStore store(State{}, reducer, clock.clock());
    const QDateTime first = harness.now;
    store.send(actions::SyncCompleted{first}, [&](State& s) { s.lastSyncedAt = first; });

    State chat;
    chat.selection = Selection::chat(QStringLiteral("ses_1"));
    chat.messages = {OCMessage{}, OCMessage{}, OCMessage{}};
    AppFeatureTestStore open(chat, reducer, clock.clock());
    open.send(actions::SyncCompleted{first}, [&](State& s) {
        s.lastSyncedAt = first;
        s.sessionSyncCursors[QStringLiteral("ses_1")] = 3;
    });
}

// The retry is timed from the second failure, not the first. With a 30,000 ms delay, the first
// advance stops the clock at 39,999 ms after the first failure and nothing has arrived; one more
// millisecond brings SyncToCloud.
TEST_F(PreferencesTest, AFailedSyncIsRetriedThirtySecondsAfterTheLastFailure)
{
    CapturedLog log;
    AppFeatureTestStore store(State{}, reducer, clock.clock());
    store.send(actions::SyncFailed{QStringLiteral("offline")});
    // Each failure is logged with the app's prefix and the reason.
    EXPECT_TRUE(log.contains(QStringLiteral("[QueltCode] sync failed: offline")));
    clock.advance(10'000);
    store.send(actions::SyncFailed{QStringLiteral("offline")});
    clock.advance(syncRetryDelayMs - 1);
    // A predicate that is never true just lets pending events run for 50 ms before the check.
    store.runUntil([] { return false; }, 50);
    EXPECT_EQ(store.pendingReceived(), 0u);
    clock.advance(1);
    store.receive(actions::SyncToCloud{});
}

} // namespace

} // namespace app_feature_preferences_tests
