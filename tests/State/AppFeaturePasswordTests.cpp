// The password form against the test cloud, and sign-out: what it resets, what it keeps, the
// provider keys it deletes and the engine it stops.

#include "AppFeatureCloudTestSupport.h"

#include "State/AppFeature+Password.h"

#include "Security/KeychainClientError.h"

namespace app_feature_password_tests {

using namespace AppFeature;
using namespace cloud_service_test;

namespace {

// Each test starts from a state in English with the harness's signed-in cloud context, so the
// reducer treats the user as signed in and the expected messages are the English ones.
State signedInState(const CloudReducerHarness& h)
{
    State state;
    state.language = AppLanguage::en;
    state.setCloudContext(h.signedInContext());
    return state;
}

} // namespace

// Shows that both checks run locally before any request, and in a fixed order. The first case is
// both too short and mismatched but reports only the length. That means length is checked first.
TEST(AppFeaturePassword, ChecksCountUserPerceivedCharactersAndRunInOrder)
{
    struct Case {
        QString password;
        QString confirmation;
        const char* message;
    };
    // The accented cases are built from this pair, so code-point count and perceived length differ
    // by a factor of two.
    const QString accented = QStringLiteral("e\u0301"); // one character, two code points
    const Case cases[] = {
        {QStringLiteral("1234567"), QStringLiteral("other"), "Password must be at least 8 characters."},
        {accented.repeated(7), accented.repeated(7), "Password must be at least 8 characters."},
        {QStringLiteral("12345678"), QStringLiteral("12345679"), "Passwords do not match."},
        {accented.repeated(8), accented.repeated(8) + QStringLiteral(" "), "Passwords do not match."},
    };
    // A fresh harness for each case, so the cloud's request list starts empty every time.
    for (const Case& c : cases) {
        CloudReducerHarness h;
        State state = signedInState(h);
        state.newPasswordDraft = c.password;
        state.confirmPasswordDraft = c.confirmation;
        auto store = h.store(state);
        // The closure lists the only state changes the store expects: a failed status and the
        // message for that case.
        store->send(actions::SavePassword{}, [&](State& s) {
            s.passwordStatus = PasswordStatus::failed;
            s.passwordMessage = QString::fromUtf8(c.message);
        });
        // A refused form never reaches the test cloud.
        EXPECT_TRUE(h.cloud.cloud.requests().isEmpty());
    }
    // Four code points forming two accented letters count as 2.
    EXPECT_EQ(userPerceivedLength(QStringLiteral("e\u0301e\u0301")), 2);
}

TEST(AppFeaturePassword, ASavedPasswordClearsTheDraftsAndTakesTheAnswersProviders)
{
    CloudReducerHarness h;
    // The canned answer lists both github and password, so the saved state must take its provider
    // list from this answer.
    h.cloud.cloud.respond("POST", "v1/auth/password/set", R"({"ok":true,"userId":"u-1","providers":["github","password"]})");
    State state = signedInState(h);
    // The profile starts with github only, so the added password provider can only have come from
    // the answer.
    state.authProfile = CloudAuthProfile{};
    state.authProfile->providers = {CloudAuthProvider::github};
    state.newPasswordDraft = QStringLiteral("correct horse");
    state.confirmPasswordDraft = QStringLiteral("correct horse");
    auto store = h.store(state);
    // Sending marks the form as saving; the request itself runs as an effect, and its result comes
    // back as PasswordSaved.
    store->send(actions::SavePassword{}, [](State& s) { s.passwordStatus = PasswordStatus::saving; });
    CloudPasswordState answer{true, QStringLiteral("u-1"), {CloudAuthProvider::github, CloudAuthProvider::password}};
    // Waits up to 20,000 ms for the answer's action. The drafts are cleared and the providers are
    // replaced in a single step.
    store->receive(actions::PasswordSaved{answer},
                   [](State& s) {
                       s.passwordStatus = PasswordStatus::saved;
                       s.passwordMessage = QStringLiteral("Password saved.");
                       s.newPasswordDraft.clear();
                       s.confirmPasswordDraft.clear();
                       s.authProfile->providers = {CloudAuthProvider::github, CloudAuthProvider::password};
                   },
                   20'000);
    // No current password typed: none is sent.
    EXPECT_EQ(h.cloud.cloud.lastJsonBody(), (QJsonObject{{"password", "correct horse"}}));
}

// A 403 with the code current_password_invalid is turned into readable text. The expectation does
// not touch any draft, so the typed drafts stay.
TEST(AppFeaturePassword, ARefusedRemovalShowsTheMappedTextAndKeepsTheDrafts)
{
    CloudReducerHarness h;
    // The language preference is stored as English, so the mapped failure text is the English one.
    h.app.reducer().appPreferencesStore.saveLanguage(AppLanguage::en);
    h.cloud.cloud.fail("DELETE", "v1/auth/password", 403, "current_password_invalid");
    State state = signedInState(h);
    // The surrounding spaces are deliberate: the body check below shows the current password is
    // sent exactly as typed, untrimmed.
    state.currentPasswordDraft = QStringLiteral("  old ");
    auto store = h.store(state);
    store->send(actions::RemovePassword{}, [](State& s) { s.passwordStatus = PasswordStatus::saving; });
    store->receive(actions::PasswordSaveFailed{QStringLiteral("The current password is incorrect.")},
                   [](State& s) {
                       s.passwordStatus = PasswordStatus::failed;
                       s.passwordMessage = QStringLiteral("The current password is incorrect.");
                   },
                   20'000);
    // The removal body carries only the current password, spaces included.
    EXPECT_EQ(h.cloud.cloud.lastJsonBody(), (QJsonObject{{"currentPassword", "  old "}}));
}

// Builds a signed-in state touching every field sign-out resets or keeps. It then checks the two
// steps separately: SignOut clears the session at once, and SignedOut finishes the cloud side.
TEST(AppFeaturePassword, SignOutResetsTheSessionDeletesEveryProviderKeyStopsTheEngineAndKeepsTheFolder)
{
    CloudReducerHarness h;
    // A key is stored for every provider the local store knows, so the deletion of each can be
    // checked by name.
    for (const QString& provider : ProviderKeyLocalStore::storedProviders())
        h.storeProviderKey(provider, provider + QStringLiteral("-key"));
    // Stored cloud credentials for u-1. They must be gone after SignedOut.
    h.cloud.store().save(h.cloud.storedSet(QStringLiteral("u-1"), QStringLiteral("access-u-1")));
    // A saved magic-link request time. Sign-out must clear it along with the keys.
    h.app.reducer().appPreferencesStore.saveMagicLinkRequestedAt(h.app.now);

    State state = signedInState(h);
    OCSession session;
    session.id = QStringLiteral("s1");
    state.sessions = {session};
    state.selection = Selection::chat(QStringLiteral("s1"));
    state.workspacePath = QStringLiteral("/tmp/project");
    state.chatDraft = QStringLiteral("half a thought");
    state.hasCompletedOnboarding = true;
    state.authEmail = QStringLiteral("a@b.c");
    state.authPassword = QStringLiteral("secret");
    state.authConsentGiven = true;
    // Marks a reply as in progress; the SignOut expectation has to stop it.
    state.startStreaming(h.app.now);
    state.sidecarReady = true;
    state.sseConnected = true;
    state.runtimeDescriptor = SidecarRuntimeDescriptor{};
    // One asked permission and its pending prompt in the same folder. Both maps are expected to be
    // emptied.
    state.askedPermissions.insert(QStringLiteral("r1"), {QStringLiteral("s1"), state.workspacePath});
    state.pendingPrompts.insert(QStringLiteral("s1"), {state.workspacePath, {OCPermissionRequest{.id = QStringLiteral("r1")}}, {}});
    state.newPasswordDraft = QStringLiteral("new password");
    state.passwordStatus = PasswordStatus::failed;
    state.showSettings = true;
    state.activeShareLink = QStringLiteral("https://share/x");
    state.relayDesktopTokensBySession.insert(QStringLiteral("s1"), QStringLiteral("relay-token"));
    state.relayCursorsBySession.insert(QStringLiteral("s1"), 4);
    state.relayPollingActive = true;
    auto store = h.store(state);

    // SignOut at once clears streaming, engine connection, prompts, chats, the typed password and
    // consent, the password form and relay state. Fields absent from this closure, such as
    // showSettings and activeShareLink, still hold their values until SignedOut.
    store->send(actions::SignOut{}, [](State& s) {
        s.stopStreaming();
        s.sseConnected = false;
        s.sidecarReady = false;
        s.runtimeDescriptor.reset();
        s.askedPermissions.clear();
        s.pendingPrompts.clear();
        s.sessions.clear();
        s.selection.reset();
        s.authPassword.clear();
        s.authConsentGiven = false;
        s.newPasswordDraft.clear();
        s.passwordStatus = PasswordStatus::idle;
        s.relayDesktopTokensBySession.clear();
        s.relayCursorsBySession.clear();
        s.relayPollingActive = false;
    });
    // The provider keys are already gone when send returns, before SignedOut is received.
    for (const QString& provider : ProviderKeyLocalStore::storedProviders())
        EXPECT_FALSE(h.providerKey(provider)) << provider.toStdString();
    EXPECT_FALSE(h.app.reducer().appPreferencesStore.loadMagicLinkRequestedAt().has_value());

    // SignedOut then marks the user signed out, drops the cloud context, closes the share link and
    // hides settings.
    store->receive(actions::SignedOut{},
                   [](State& s) {
                       s.authStatus = AuthStatus::signedOut;
                       s.setCloudContext(std::nullopt);
                       s.activeShareLink.reset();
                       s.showSettings = false;
                   },
                   20'000);
    // The engine was stopped exactly once.
    EXPECT_EQ(*h.engineStops, 1);
    // The stored cloud credentials were deleted.
    EXPECT_FALSE(h.cloud.store().load());
    // The folder, the draft, the e-mail and the onboarding flag stay.
    EXPECT_EQ(store->state().workspacePath, QStringLiteral("/tmp/project"));
    EXPECT_EQ(store->state().chatDraft, QStringLiteral("half a thought"));
    EXPECT_EQ(store->state().authEmail, QStringLiteral("a@b.c"));
    EXPECT_TRUE(store->state().hasCompletedOnboarding);
    // Sign-out is purely local: not one request reached the cloud.
    EXPECT_TRUE(h.cloud.cloud.requests().isEmpty());
}

// One failing keychain delete must not stop the other deletions or the sign-out itself.
TEST(AppFeaturePassword, AProviderKeyThatCannotBeDeletedIsReportedAndTheOthersAreStillDeleted)
{
    CloudReducerHarness h;
    for (const QString& provider : ProviderKeyLocalStore::storedProviders())
        h.storeProviderKey(provider, provider + QStringLiteral("-key"));
    AppFeature::Reducer reducer = h.reducer();
    KeychainClient keychain = h.app.keychain->asClient();
    // The harness's delete is kept so every account except gemini still goes through it.
    const auto deleteData = keychain.deleteData;
    // For the gemini account this throws instead of deleting, leaving its key in place.
    keychain.deleteData = [deleteData](const QString& service, const QString& account) {
        if (account == QLatin1String("gemini"))
            throw KeychainClientError::operationFailed(-25293);
        deleteData(service, account);
    };
    // The altered keychain is placed into the reducer's provider-key sync. That is why this test
    // builds its own CloudTestStore instead of calling h.store.
    reducer.providerKeySync.store.keychain = keychain;
    State state = signedInState(h);
    CloudTestStore store(state, reducer, h.clock.clock());

    // The only state change from the failure is a general error message; it names no provider.
    store.send(actions::SignOut{}, [](State& s) {
        s.lastError = QStringLiteral("Some provider keys could not be removed from the keychain.");
    });
    // The key that failed to delete is still stored.
    EXPECT_TRUE(h.providerKey(QStringLiteral("gemini")));
    // Every other provider's key was deleted despite the earlier failure.
    for (const QString& provider : ProviderKeyLocalStore::storedProviders()) {
        if (provider != QLatin1String("gemini")) {
            EXPECT_FALSE(h.providerKey(provider)) << provider.toStdString();
        }
    }
    EXPECT_FALSE(h.providerKey(QStringLiteral("openai")));
    // Sign-out still completes, and SignedOut arrives as usual.
    store.receive(actions::SignedOut{},
                  [](State& s) {
                      s.authStatus = AuthStatus::signedOut;
                      s.setCloudContext(std::nullopt);
                  },
                  20'000);
}

// Starts a prompt that never gets an answer while the answer's re-read loop runs. After sign-out,
// every effect must have ended and no further request may reach the engine.
TEST(AppFeatureSignOut, SignOutMidAnswerEndsEveryChatEffectSoNothingReachesTheEngineAfterwards)
{
    EngineChatHarness h;
    const QString folder = h.project();
    // Each re-read of the chat's messages gets an empty list.
    h.engine.answerJson("GET", "/session/ses_1/message", 200, "[]");
    // The prompt request is never answered, so its effect stays in flight until something cancels
    // it.
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    h.engine.answer("POST", "/session/ses_1/prompt_async", silent);
    AppFeature::Reducer reducer = h.reducer();
    // Stopping the engine process returns at once, so sign-out does not wait on a real process.
    reducer.sidecarClient.stop = []() -> QCoro::Task<> { co_return; };
    State state = h.readyState(folder);
    state.sessions = {chatSession(QStringLiteral("ses_1"), 1, folder)};
    state.selection = Selection::chat(QStringLiteral("ses_1"));
    state.chatDraft = QStringLiteral("Build it");
    AppTestStore store(state, reducer, h.clock.clock());
    // Non-exhaustive, because the chat's own actions in between need not be received one by one.
    store.setExhaustive(false);

    // A prompt on its way to the engine, and the 2-second re-read loop of the answer.
    store.send(actions::SendChatDraft{});
    store.send(actions::PromptSent{QStringLiteral("ses_1"), folder});
    // Signs out only once the prompt has actually reached the engine, so the request is truly in
    // flight.
    ASSERT_TRUE(store.runUntil(
        [&] { return !h.requestsTo("POST", "/session/ses_1/prompt_async").isEmpty(); }, 20'000));

    store.send(actions::SignOut{});
    store.receive(actions::SignedOut{}, {}, 20'000);
    // On failure, the message reports how many effects of the signed-out session are still
    // running.
    ASSERT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, 20'000))
        << store.runningEffects() << " effect(s) of the signed-out session still run";

    // Ten simulated seconds follow. A surviving 2-second loop would add about five message reads,
    // so an unchanged request count shows the loop is gone.
    const qsizetype before = h.engine.requests().size();
    for (int second = 0; second < 10; ++second) {
        h.clock.advance(1000);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(h.engine.requests().size(), before);
    // The cancelled effects leave no error behind.
    EXPECT_FALSE(store.state().lastError);
    EXPECT_EQ(store.state().authStatus, AuthStatus::signedOut);
}

} // namespace app_feature_password_tests
