/*
 * Checks onboarding completion and provider-key handling in the reducer. Completing onboarding
 * persists the flag, trims the prompt into the draft, and either starts the engine or asks for the
 * first chat. Onboarding keys are saved to the keychain one by one, and a key change stops the
 * engine and starts it with the new keys. The fixture routes engine starts and stops to a
 * RecordingSidecarClient that records each launch configuration and counts stops, and it stubs the
 * session actions so that only their arrival is seen. Each test drives an AppFeatureTestStore and
 * states the exact changes each action makes.
 */
#include "AppFeatureTestSupport.h"

#include "Security/KeychainClientError.h"
#include "Security/ProviderKeyLocalStore.h"
#include "State/AppFeature+Startup.h"
#include "TestEngineServer.h"

#include <gtest/gtest.h>

namespace app_feature_onboarding_tests {

using namespace AppFeature;

namespace {

struct OnboardingTest : ::testing::Test {
    AppFeatureHarness harness;
    TestClock clock;
    PrivateHome home;
    TestEngineServer engine;
    RecordingSidecarClient sidecar;
    // The reducer is built from fixture members declared before it, so engine, sidecar and harness
    // must stay above this member.
    Reducer reducer = [this] {
        engine.setEventStreamGreeting(std::nullopt);
        Reducer r = harness.reducer();
        r.sidecarClient = sidecar.client(engine.descriptor());
        return r;
    }();
    // Session creation and listing are stubbed, so tests only see that these actions arrive.
    StubbedActions<actions::CreateNewSession, actions::SessionsLoaded, actions::SessionLoadFailed> stubs{reducer};
    QTemporaryDir projectRoot;
    // Canonical path of a fresh temporary folder, compared with the working directory the engine
    // is started in.
    QString project = QDir(projectRoot.path()).canonicalPath();
};

TEST_F(OnboardingTest, CompletingWithAFolderAndAPromptStartsTheEngineThenTheFirstChat)
{
    State initial;
    initial.workspacePath = project;
    initial.selection = Selection::chat(QStringLiteral("old"));
    initial.sessions = {OCSession{.id = QStringLiteral("old")}};
    AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    store.setExhaustive(false); // the session list's answer is another concern's
    // The prompt is trimmed into the draft, the old chat and list are cleared, and both
    // after-onboarding flags are set because a prompt was given.
    store.send(actions::CompleteOnboarding{QStringLiteral("  Build a todo app\n")}, [](State& s) {
        s.hasCompletedOnboarding = true;
        s.chatDraft = QStringLiteral("Build a todo app");
        s.shouldCreateFirstSessionAfterOnboarding = true;
        s.shouldAutoSendPromptAfterOnboarding = true;
        s.selection.reset();
        s.sessions.clear();
        s.sidecarStarting = true;
    });
    // Completion is written to preferences right away, not only to state.
    EXPECT_TRUE(harness.reducer().appPreferencesStore.loadOnboardingCompleted());
    // Once the engine has started, the first-chat flag is consumed and a CreateNewSession follows.
    store.receive<actions::SidecarStarted>([](State& s) { EXPECT_FALSE(s.shouldCreateFirstSessionAfterOnboarding); });
    store.receive(actions::CreateNewSession{});
    ASSERT_EQ(sidecar.records->starts.size(), 1u);
    // The engine is started in the chosen folder.
    EXPECT_EQ(sidecar.records->starts[0].workingDirectory, project);
}

TEST_F(OnboardingTest, CompletingWhileTheEngineRunsAsksForTheFirstChatOnly)
{
    State initial;
    initial.workspacePath = project;
    initial.sidecarReady = true;
    initial.runtimeDescriptor = engine.descriptor();
    AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
    // With no prompt, the draft and the auto-send flag stay untouched, and the running engine is
    // not restarted.
    store.send(actions::CompleteOnboarding{std::nullopt}, [](State& s) {
        s.hasCompletedOnboarding = true;
        s.shouldCreateFirstSessionAfterOnboarding = true;
    });
    store.receive(actions::CreateNewSession{});
    EXPECT_TRUE(sidecar.records->starts.empty());
}

TEST_F(OnboardingTest, CompletingWithoutAFolderStartsTheEngineAsStartUpWouldAndSignedOutStartsNothing)
{
    struct Case {
        const char* name;
        AuthStatus auth;
        bool starts;
    };
    for (const Case& c : {Case{"no folder", AuthStatus::authenticated, true},
                          Case{"no folder, signed out", AuthStatus::signedOut, false}}) {
        SCOPED_TRACE(c.name);
        // Reset before each case, so the check below proves that this run wrote the flag.
        harness.reducer().appPreferencesStore.saveOnboardingCompleted(false);
        // Starts from the earlier case stay in the shared recorder, so only the difference is
        // checked.
        const std::size_t startsBefore = sidecar.records->starts.size();
        State initial;
        initial.authStatus = c.auth;
        AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
        store.skipInFlightEffects();
        store.setExhaustive(false);
        store.send(actions::CompleteOnboarding{QStringLiteral("Hello")}, [&](State& s) {
            s.hasCompletedOnboarding = true;
            s.chatDraft = QStringLiteral("Hello");
            // Without a folder no first-chat flag is set, and the engine starts only when signed
            // in.
            s.sidecarStarting = c.starts;
        });
        EXPECT_TRUE(harness.reducer().appPreferencesStore.loadOnboardingCompleted());
        if (!c.starts) {
            EXPECT_EQ(sidecar.records->starts.size(), startsBefore);
            continue;
        }
        // Ready without a chat: the first chat waits for a folder.
        store.receive<actions::SidecarStarted>([](State& s) {
            EXPECT_TRUE(s.sidecarReady);
            EXPECT_FALSE(s.sidecarStarting);
        });
        ASSERT_EQ(sidecar.records->starts.size(), startsBefore + 1);
        // Without a folder, the engine works in the profile path of the private home.
        EXPECT_EQ(sidecar.records->starts.back().workingDirectory, home.profilePath());
        EXPECT_EQ(stubs.count<actions::CreateNewSession>(), 0);
    }
}

TEST_F(OnboardingTest, OnboardingKeysAreWrittenToTheKeychainAndStartNothing)
{
    AppFeatureTestStore store(State{}, stubs.reducer(), clock.clock());
    // Two keys are saved while onboardingSavingKeys is set; the engine is neither started nor
    // stopped.
    store.send(actions::SaveOnboardingProviderKeys{{{QStringLiteral("z-ai"), QStringLiteral("zai-key")},
                                                    {QStringLiteral("openai"), QStringLiteral("openai-key")}}},
               [](State& s) { s.onboardingSavingKeys = true; });
    store.receive(actions::OnboardingProviderKeysSaved{}, [](State& s) { s.onboardingSavingKeys = false; });
    // The keys are read back from the harness keychain through the reducer's local store.
    const ProviderKeyLocalStore keys = harness.reducer().providerKeySync.store;
    EXPECT_EQ(keys.load(QStringLiteral("z-ai")), QStringLiteral("zai-key"));
    EXPECT_EQ(keys.load(QStringLiteral("openai")), QStringLiteral("openai-key"));
    EXPECT_TRUE(sidecar.records->starts.empty());
    EXPECT_EQ(sidecar.records->stops, 0);

    // Nothing to save is saved at once.
    store.send(actions::SaveOnboardingProviderKeys{}, [](State& s) { s.onboardingSavingKeys = true; });
    store.receive(actions::OnboardingProviderKeysSaved{}, [](State& s) { s.onboardingSavingKeys = false; });
}

TEST_F(OnboardingTest, ARefusedKeyEndsTheSaveAndKeepsTheKeysBeforeIt)
{
    const KeychainClient inner = harness.keychain->asClient();
    KeychainClient refusing = inner;
    // Wraps the harness keychain so that saving the gemini account throws and every other account
    // is written through.
    refusing.saveData = [inner](const QByteArray& value, const QString& service, const QString& account) {
        if (account == QStringLiteral("gemini"))
            throw KeychainClientError::operationFailed(-25308);
        inner.saveData(value, service, account);
    };
    reducer.providerKeySync.store.keychain = refusing;
    StubbedActions<actions::CreateNewSession> refusingStubs(reducer);
    State initial;
    // An earlier error is cleared when the save begins.
    initial.onboardingKeysError = QStringLiteral("earlier");
    AppFeatureTestStore store(initial, refusingStubs.reducer(), clock.clock());
    // Written in key order: "exa" first, then the refused "gemini", and "z-ai" never.
    store.send(actions::SaveOnboardingProviderKeys{{{QStringLiteral("exa"), QStringLiteral("exa-key")},
                                                    {QStringLiteral("gemini"), QStringLiteral("gemini-key")},
                                                    {QStringLiteral("z-ai"), QStringLiteral("zai-key")}}},
               [](State& s) {
                   s.onboardingSavingKeys = true;
                   s.onboardingKeysError.reset();
               });
    // The failure action carries the description of the keychain error.
    const QString message = KeychainClientError::operationFailed(-25308).description();
    store.receive(actions::OnboardingProviderKeysFailed{message}, [&](State& s) {
        s.onboardingSavingKeys = false;
        s.onboardingKeysError = message;
    });
    // Read through the unwrapped keychain: exa was written before the refusal, and z-ai never was.
    const ProviderKeyLocalStore keys{inner};
    EXPECT_EQ(keys.load(QStringLiteral("exa")), QStringLiteral("exa-key"));
    EXPECT_EQ(keys.load(QStringLiteral("z-ai")), std::nullopt);
}

TEST_F(OnboardingTest, AKeyChangeStopsTheEngineAndStartsItWithTheNewKeys)
{
    // The old key is stored before the state is built; the new one replaces it just before the
    // change is sent.
    reducer.providerKeySync.saveLocal(QStringLiteral("z-ai"), QStringLiteral("old-key"));
    State initial;
    initial.hasCompletedOnboarding = true;
    initial.sidecarReady = true;
    initial.sseConnected = true;
    initial.runtimeDescriptor = engine.descriptor();
    initial.startStreaming(harness.now);
    initial.lastError = QStringLiteral("Retrying");
    // Pending prompts, asked permissions, streaming and an error are set so the test can see the
    // key change clear them while the selection and messages stay.
    initial.pendingPrompts.insert(QStringLiteral("ses_1"), {QString(), {OCPermissionRequest{.id = QStringLiteral("per_1")}},
                                                            {OCQuestionRequest{.id = QStringLiteral("que_1")}}});
    initial.askedPermissions.insert(QStringLiteral("per_1"), {QStringLiteral("ses_1"), QString()});
    initial.selection = Selection::chat(QStringLiteral("ses_1"));
    initial.messages = {OCMessage{}};
    AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
    store.skipInFlightEffects();

    reducer.providerKeySync.saveLocal(QStringLiteral("z-ai"), QStringLiteral("new-key"));
    // The change drops everything tied to the running engine and marks it as starting; the restart
    // action follows, and the stop happens there.
    store.send(actions::ProviderKeysChanged{}, [](State& s) {
        s.sidecarReady = false;
        s.sseConnected = false;
        s.runtimeDescriptor.reset();
        s.stopStreaming();
        s.lastError.reset();
        s.pendingPrompts.clear();
        s.askedPermissions.clear();
        s.sidecarStarting = true;
    });
    store.receive(actions::RestartSidecarAfterProviderKeysChanged{});
    EXPECT_EQ(sidecar.records->stops, 1);
    store.receive(actions::SidecarStarted{engine.descriptor()}, [&](State& s) {
        s.runtimeDescriptor = engine.descriptor();
        s.sidecarReady = true;
        s.sidecarStarting = false;
    });
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    ASSERT_EQ(sidecar.records->starts.size(), 1u);
    // The z-ai key reaches the new engine as ZHIPU_API_KEY, with the value saved after the change.
    EXPECT_EQ(sidecar.records->starts[0].environment.at(QStringLiteral("ZHIPU_API_KEY")), QStringLiteral("new-key"));
}

TEST_F(OnboardingTest, AKeyChangeBeforeOnboardingOrSignedOutChangesNothing)
{
    // false means signed in with onboarding not done; true means onboarding done but signed out,
    // and in both cases neither action changes state.
    for (const bool signedOut : {false, true}) {
        State initial;
        initial.hasCompletedOnboarding = signedOut;
        initial.authStatus = signedOut ? AuthStatus::signedOut : AuthStatus::authenticated;
        initial.sidecarReady = true;
        AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
        store.send(actions::ProviderKeysChanged{});
        store.send(actions::RestartSidecarAfterProviderKeysChanged{});
    }
    // Neither case stops or starts the engine.
    EXPECT_EQ(sidecar.records->stops, 0);
    EXPECT_TRUE(sidecar.records->starts.empty());
}

} // namespace

} // namespace app_feature_onboarding_tests
