/*
 * Tests two store behaviours against a small reducer. An observer is called once when it
 * registers, and after that only when a send changes the value its selector picks. A test store's
 * failed expectation names the field that differs but never prints that field's text. The
 * observation tests use a live Store with a plain QObject as owner and record each callback. The
 * secret test intercepts gtest failures on the current thread and searches their messages.
 */
#include "AppFeatureTestStore.h"
#include "State/AppFeatureAction.h"
#include "State/AppFeatureState.h"
#include "State/Store.h"

#include <QObject>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace app_feature_store_tests {

using namespace AppFeature;

namespace {

// Just enough of a reducer to move the fields these tests watch.
Effect<Action> reduceForms(State& state, const Action& action)
{
    // Each branch sets one field and the branches exclude each other. An action with no branch
    // here leaves the state as it was, and no action starts an effect.
    if (const auto* draft = AppFeature::get_if<actions::UpdateChatDraft>(&action))
        state.chatDraft = draft->text;
    else if (AppFeature::holds_alternative<actions::UseAnotherEmail>(action))
        state.authStatus = State::AuthStatus::signedOut;
    else if (AppFeature::holds_alternative<actions::Task>(action))
        state.authStatus = State::AuthStatus::authenticated;
    else if (const auto* password = AppFeature::get_if<actions::UpdateAuthPassword>(&action))
        state.authPassword = password->password;
    return Effect<Action>::none();
}

TEST(AppFeatureObservation, AnObserverWakesOnlyForItsOwnField)
{
    Store<State, Action> store(State{}, reduceForms);
    QObject view;
    std::vector<State::AuthStatus> seen;
    // The selector reads authStatus alone, so later changes to chatDraft or authPassword never
    // reach this callback.
    store.observe(&view, [](const State& s) { return s.authStatus; }, [&](State::AuthStatus status) { seen.push_back(status); });
    ASSERT_EQ(seen.size(), 1u); // told at once

    // This send changes only chatDraft, which the selector ignores, so nothing is recorded.
    store.send(actions::UpdateChatDraft{QStringLiteral("typing")});
    store.send(actions::Task{}); // assigns the value it already has
    EXPECT_EQ(seen.size(), 1u);

    store.send(actions::UseAnotherEmail{});
    // The first entry is the status seen at registration, which is authenticated. The Task send
    // kept that value, so only the switch to signedOut adds a second entry.
    EXPECT_EQ(seen, (std::vector{State::AuthStatus::authenticated, State::AuthStatus::signedOut}));
}

TEST(AppFeatureObservation, ATranscriptObserverWakesForEachDelta)
{
    Store<State, Action> store(State{}, [](State& state, const Action& action) {
        if (const auto* draft = AppFeature::get_if<actions::UpdateChatDraft>(&action)) {
            if (state.messages.isEmpty())
                state.messages.append(OCMessage{});
            // The draft text is appended to the first message's id. "a" and "b" each change the
            // id, but an empty text leaves it equal to what it was.
            state.messages.modify(0, [&](OCMessage& m) { m.info.id += draft->text; });
        }
        return Effect<Action>::none();
    });
    QObject view;
    int wakes = 0;
    store.observe(&view, [](const State& s) { return s.messages; }, [&](const State::Transcript&) { ++wakes; });
    store.send(actions::UpdateChatDraft{QStringLiteral("a")});
    store.send(actions::UpdateChatDraft{QStringLiteral("b")});
    store.send(actions::UpdateChatDraft{QString()}); // the same message again: no change
    // Three calls: one at registration and one each for the "a" and "b" edits. The empty draft
    // leaves the transcript equal, so it wakes nothing.
    EXPECT_EQ(wakes, 3);
}

TEST(AppFeatureStore, AFailedExpectationNeverPrintsASecret)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        AppFeatureTestStore store(State{}, reduceForms, Clock::live());
        // The expected change sets a password different from the one the reducer stores, so the
        // test store must report a mismatch into the intercepted array.
        store.send(actions::UpdateAuthPassword{QStringLiteral("typed-secret")},
                   [](State& s) { s.authPassword = QStringLiteral("expected-secret"); });
    }
    // At least one failure must exist, or the checks below would pass without testing anything.
    ASSERT_GE(failures.size(), 1);
    for (int i = 0; i < failures.size(); ++i) {
        const std::string message = failures.GetTestPartResult(i).message();
        EXPECT_EQ(message.find("typed-secret"), std::string::npos) << message;
        EXPECT_EQ(message.find("expected-secret"), std::string::npos) << message;
        // Each message must still name the authPassword field so the failure stays useful.
        EXPECT_NE(message.find("authPassword"), std::string::npos) << message;
    }
}

} // namespace

} // namespace app_feature_store_tests
