// Sign-in by password and by magic link against the test cloud, the cloud's error codes as texts,
// and which opened links may complete a sign-in.

#include "AppFeatureCloudTestSupport.h"

#include "State/AppFeature+SignIn.h"

namespace app_feature_sign_in_tests {

using namespace AppFeature;
using namespace cloud_service_test;

namespace {

// A successful sign-in of u-77 (profile e-mail "a@b.c") by `path`.
void scriptSignIn(CloudReducerHarness& h, const QByteArray& path, const QString& provider)
{
    h.cloud.cloud.respond("POST", path, sessionJson(QStringLiteral("u-77"), provider, QStringLiteral("new-token")));
    h.cloud.cloud.respond("GET", "v1/auth/profile", profileJson(QStringLiteral("u-77")));
    // The dashboard for u-77 is scripted as well, so that requests made after the sign-in are
    // answered by the same test cloud.
    h.cloud.scriptDashboard(QStringLiteral("u-77"));
}

State signedOutState()
{
    // This is the base state for every sign-in test: signed out, English texts, and all other
    // fields at their defaults. The method, address and password are set on top of it by each
    // test.
    State state;
    state.authStatus = AuthStatus::signedOut;
    state.language = AppLanguage::en;
    return state;
}

QUrl link(const char* text)
{
    // The URLs passed in are plain ASCII, so reading them as Latin-1 keeps every character.
    return QUrl(QString::fromLatin1(text));
}

} // namespace

TEST(AppFeatureSignIn, APasswordSignInCompletesWithTheTrimmedAddressPullsTheKeysAndClearsThePassword)
{
    CloudReducerHarness h;
    scriptSignIn(h, "v1/auth/password/sign-in", QStringLiteral("password"));
    h.cloud.cloud.respond("GET", "v1/provider-keys/u-77/reveal",
                          R"({"providers":[{"provider":"gemini","key":"gem-key"}]})");
    State state = signedOutState();
    state.authMethod = AuthMethod::password;
    state.authEmail = QStringLiteral("  a@b.c\n");
    state.authPassword = QStringLiteral("pass word ");
    auto store = h.store(state);

    // With the password method, SignIn switches the status to signingInWithPassword at once,
    // before any request completes.
    store->send(actions::SignIn{}, [](State& s) { s.authStatus = AuthStatus::signingInWithPassword; });
    // From here on the store is not exhaustive: after AuthCompleted, other actions follow (the key
    // pull and the dashboard) that this test does not assert one by one.
    store->setExhaustive(false);
    store->receive<actions::AuthCompleted>(
        [](State& s) {
            EXPECT_EQ(s.authStatus, AuthStatus::authenticated);
            EXPECT_EQ(s.authEmail, QStringLiteral("a@b.c"));
            EXPECT_TRUE(s.authPassword.isEmpty());
            EXPECT_TRUE(s.cloudReady);
            ASSERT_TRUE(s.cloudContext);
            EXPECT_EQ(s.cloudContext->userID, QStringLiteral("u-77"));
            EXPECT_EQ(s.authMessage, QStringLiteral("Signed in with password for u-77."));
        },
        20'000);
    // The checks below read requests and keychain contents that may be written by effects still
    // running after AuthCompleted. So all effects are awaited first.
    ASSERT_TRUE(waitForEffects(*store));

    const auto signIn = h.cloud.requestsTo("v1/auth/password/sign-in");
    ASSERT_EQ(signIn.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(signIn.first().body).object(),
              (QJsonObject{{"email", "a@b.c"}, {"password", "pass word "}}));
    EXPECT_EQ(h.providerKey(QStringLiteral("gemini")), QByteArray("gem-key"));
    // A password sign-in leaves no magic-link request time stored in the preferences.
    EXPECT_FALSE(h.app.reducer().appPreferencesStore.loadMagicLinkRequestedAt().has_value());
}

TEST(AppFeatureSignIn, EachCloudErrorCodeBecomesItsTextInBothLanguages)
{
    using K = AppLanguageCopyKey;
    // Each cloud error code maps to exactly one copy key. The code "not_found" is the one that
    // maps to the expired-magic-link text.
    const std::pair<const char*, K> rows[] = {
        {"invitation_required", K::authInvitationRequired},
        {"account_suspended", K::authAccountSuspended},
        {"email_not_configured", K::authEmailNotConfigured},
        {"password_not_set", K::authPasswordNotSet},
        {"consent_required", K::authConsentRequired},
        {"account_pending_deletion", K::authAccountPendingDeletion},
        {"invalid_credentials", K::authInvalidCredentials},
        {"current_password_required", K::authCurrentPasswordRequired},
        {"current_password_invalid", K::authCurrentPasswordInvalid},
        {"weak_password", K::authWeakPassword},
        {"not_found", K::authMagicLinkExpired},
    };
    for (const auto& [code, key] : rows) {
        // Each error is an HTTP 400 whose body is a JSON object with the code in its "error"
        // field. That is the shape formatAuthError reads the code from.
        const auto error = std::make_exception_ptr(
            CloudAPIError::httpStatus(400, QStringLiteral("{\"error\":\"%1\"}").arg(QLatin1String(code))));
        for (AppLanguage language : {AppLanguage::en, AppLanguage::ru})
            EXPECT_EQ(formatAuthError(error, language), appLanguage::text(language, key)) << code;
    }
    // Unknown codes, bodies without a code and other failures keep their own description.
    const CloudAPIError unknown = CloudAPIError::httpStatus(401, QStringLiteral("{\"error\":\"Invalid_Credentials\"}"));
    // Matching is case-sensitive: "Invalid_Credentials" matches no row, so the error's own
    // description is shown instead.
    EXPECT_EQ(formatAuthError(std::make_exception_ptr(unknown), AppLanguage::en), unknown.description());
    const CloudAPIError plain = CloudAPIError::httpStatus(401, QStringLiteral("nope"));
    // A 401 whose body is not JSON gives the generic not-authorized text, not the body "nope".
    EXPECT_EQ(formatAuthError(std::make_exception_ptr(plain), AppLanguage::en),
              QStringLiteral("Cloud session is not authorized. Sign in again."));
    // An exception that is not a cloud error shows its what() text unchanged, even when the
    // language is Russian.
    EXPECT_EQ(formatAuthError(std::make_exception_ptr(std::runtime_error("boom")), AppLanguage::ru),
              QStringLiteral("boom"));
}

TEST(AppFeatureSignIn, ARefusedPasswordShowsTheTextInTheStoredLanguageAndKeepsTheForm)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        CloudReducerHarness h;
        // The text's language comes from the stored preference, not from state.language, which
        // signedOutState sets to English. In the ru pass the expected text is Russian even though
        // the state says English.
        h.app.reducer().appPreferencesStore.saveLanguage(language);
        h.cloud.cloud.fail("POST", "v1/auth/password/sign-in", 401, "invalid_credentials");
        State state = signedOutState();
        state.authMethod = AuthMethod::password;
        state.authEmail = QStringLiteral("a@b.c");
        state.authPassword = QStringLiteral("wrong");
        auto store = h.store(state);
        store->send(actions::SignIn{}, [](State& s) { s.authStatus = AuthStatus::signingInWithPassword; });
        const QString text = appLanguage::text(language, AppLanguageCopyKey::authInvalidCredentials);
        // AuthFailed changes only the status and the message. The address and the password stay,
        // so the form is still filled in.
        store->receive(actions::AuthFailed{text},
                       [&](State& s) {
                           s.authStatus = AuthStatus::failed;
                           s.authMessage = text;
                       },
                       20'000);
    }
}

TEST(AppFeatureSignIn, AnAwaitedMagicLinkCompletesTheSignInAlsoAfterARelaunch)
{
    CloudReducerHarness h;
    h.cloud.cloud.respond("POST", "v1/auth/magic-link/start",
                          R"({"email":"a@b.c","expiresAt":"2026-05-01T10:15:00Z","status":"pending"})");
    scriptSignIn(h, "v1/auth/magic-link/complete", QStringLiteral("github"));
    State state = signedOutState();
    state.authEmail = QStringLiteral(" a@b.c ");
    state.authConsentGiven = true;
    {
        // The inner scope destroys the first store. The relaunched store below shares only the
        // harness with it: its preferences, clock and test cloud.
        auto store = h.store(state);
        store->send(actions::SignIn{}, [](State& s) { s.authStatus = AuthStatus::sendingMagicLink; });
        store->receive<actions::MagicLinkRequested>(
            [](State& s) {
                s.authEmail = QStringLiteral("a@b.c");
                s.authStatus = AuthStatus::awaitingLink;
            },
            20'000);
        ASSERT_TRUE(waitForEffects(*store));
    }
    const QJsonObject start = QJsonDocument::fromJson(h.cloud.requestsTo("v1/auth/magic-link/start").first().body).object();
    // The start request carries the current policy consent version next to the trimmed address.
    EXPECT_EQ(start.value("consent").toObject().value("version").toString(), CloudPolicyConsent::currentVersion);
    EXPECT_EQ(start.value("email").toString(), QStringLiteral("a@b.c"));

    // A new run of the app: nothing of the first store's state survives, only the preferences.
    h.app.now = h.app.now.addSecs(30 * 60);
    auto relaunched = h.store(signedOutState());
    // Accepting the link moves the status to sendingMagicLink, the same as starting a sign-in
    // does.
    relaunched->send(actions::HandleIncomingURL{link("queltcode://auth/magic-link?token=abc")},
                     [](State& s) { s.authStatus = AuthStatus::sendingMagicLink; });
    relaunched->setExhaustive(false);
    relaunched->receive<actions::AuthCompleted>(
        [](State& s) { EXPECT_EQ(s.authStatus, AuthStatus::authenticated); }, 20'000);
    ASSERT_TRUE(waitForEffects(*relaunched));
    const auto completions = h.cloud.requestsTo("v1/auth/magic-link/complete");
    ASSERT_EQ(completions.size(), 1);
    // The completion request's body holds only the token taken from the link's query.
    EXPECT_EQ(QJsonDocument::fromJson(completions.first().body).object(), (QJsonObject{{"magicLinkToken", "abc"}}));

    // Completed: the same link does nothing any more.
    relaunched->send(actions::HandleIncomingURL{link("queltcode://auth/magic-link?token=abc")});
    // Once the sign-in completes, the stored request time is gone. Opening the same link again
    // therefore sends no second completion request.
    EXPECT_EQ(h.cloud.requestsTo("v1/auth/magic-link/complete").size(), 1);
}

TEST(AppFeatureSignIn, LinksThatAreNotAnAwaitedSignInLinkSendNothing)
{
    struct Case {
        const char* name;
        const char* url;
        std::function<void(CloudReducerHarness&)> before; // how the app came to (not) wait
    };
    // This writes the current time as the moment a link was requested, so the app counts as
    // waiting for a link.
    const auto requested = [](CloudReducerHarness& h) {
        h.app.reducer().appPreferencesStore.saveMagicLinkRequestedAt(h.app.now);
    };
    // Each case breaks exactly one condition that an accepted link needs: a stored request, the
    // app's scheme, host and path, a request no older than one hour, a non-empty token, and a
    // query item named exactly "token".
    const Case cases[] = {
        {"no link requested", "queltcode://auth/magic-link?token=abc", [](CloudReducerHarness&) {}},
        {"a web page's link while waiting", "https://example.com/?token=abc", requested},
        {"another path of the app while waiting", "queltcode://auth/other?token=abc", requested},
        {"another host of the app while waiting", "queltcode://evil/magic-link?token=abc", requested},
        {"requested over an hour ago", "queltcode://auth/magic-link?token=abc",
         [](CloudReducerHarness& h) {
             // This is one second past the one-hour window.
             h.app.reducer().appPreferencesStore.saveMagicLinkRequestedAt(h.app.now.addSecs(-3601));
         }},
        {"an empty token while waiting", "queltcode://auth/magic-link?token=", requested},
        {"a token item of other letter case", "queltcode://auth/magic-link?Token=abc", requested},
    };
    for (const Case& c : cases) {
        CloudReducerHarness h;
        c.before(h);
        auto store = h.store(signedOutState());
        // A send with no mutation closure asserts that the state is unchanged.
        store->send(actions::HandleIncomingURL{link(c.url)}); // no change, no effect
        EXPECT_EQ(store->runningEffects(), 0) << c.name;
        EXPECT_TRUE(h.cloud.cloud.requests().isEmpty()) << c.name;
    }
}

TEST(AppFeatureSignIn, UsingAnotherEmailOrSigningOutEndsTheWait)
{
    CloudReducerHarness h;
    const AppPreferencesStore preferences = h.app.reducer().appPreferencesStore;
    preferences.saveMagicLinkRequestedAt(h.app.now);
    State state = signedOutState();
    state.authStatus = AuthStatus::awaitingLink;
    state.authConsentGiven = true;
    state.authPassword = QStringLiteral("typed");
    auto store = h.store(state);
    // UseAnotherEmail withdraws consent, returns the status to signedOut, wipes the password and
    // removes the stored request time.
    store->send(actions::UseAnotherEmail{}, [](State& s) {
        s.authConsentGiven = false;
        s.authStatus = AuthStatus::signedOut;
        s.authPassword.clear();
    });
    EXPECT_FALSE(preferences.loadMagicLinkRequestedAt().has_value());
    // With the request time removed, even a well-formed link is ignored.
    store->send(actions::HandleIncomingURL{link("queltcode://auth/magic-link?token=abc")});
    EXPECT_EQ(store->runningEffects(), 0);
    EXPECT_TRUE(h.cloud.cloud.requests().isEmpty());
}

TEST(AppFeatureSignIn, AMagicLinkWithoutConsentFailsAtOnceAndAnEmptyAddressDoesNothing)
{
    CloudReducerHarness h;
    State state = signedOutState();
    auto store = h.store(state);
    // With an empty address, SignIn changes nothing and starts nothing.
    store->send(actions::SignIn{}); // empty address: nothing at all
    store->send(actions::UpdateAuthEmail{QStringLiteral("a@b.c")},
                [](State& s) { s.authEmail = QStringLiteral("a@b.c"); });
    // With an address but no consent, the sign-in fails in the reducer itself. It shows the
    // English policy text and sends no request.
    store->send(actions::SignIn{}, [](State& s) {
        s.authStatus = AuthStatus::failed;
        s.authMessage = QStringLiteral("Accept the privacy policy before continuing.");
    });
    EXPECT_TRUE(h.cloud.cloud.requests().isEmpty());
}

TEST(AppFeatureSignIn, ASignInAfterSignOutStartsTheEngineOnlyOnceTheAccountsKeysArePulled)
{
    PrivateHome home;
    CloudReducerHarness h;
    h.cloud.cloud.respond("GET", "v1/provider-keys/u-77/reveal",
                          R"({"providers":[{"provider":"z-ai","key":"zai-pulled-key"}]})");
    RecordingSidecarClient engine;
    AppFeature::Reducer reducer = h.reducer();
    // Only the start function is replaced, so every engine launch is recorded. The rest of the
    // reducer's sidecar client stays as the harness built it.
    reducer.sidecarClient.start = engine.client(SidecarRuntimeDescriptor{}).start;
    StubbedActions<actions::SidecarStarted> stubs(reducer);
    CloudAuthBootstrapResult result;
    result.context = h.signedInContext(QStringLiteral("u-77"));
    result.message = QStringLiteral("Signed in.");

    struct Row {
        const char* name;
        AuthStatus before;
        Action action;
    };
    // A fresh sign-in and a restored sign-in are both expected to pull the keys before the engine
    // starts.
    const Row rows[] = {
        {"sign-in", AuthStatus::signedOut, actions::AuthCompleted{result}},
        {"restored sign-in", AuthStatus::restoring, actions::AuthRestoreCompleted{result}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sign-out left the keychain without keys.
        h.app.keychain->asClient().deleteData(ProviderKeyLocalStore::serviceName, QStringLiteral("z-ai"));
        State state = signedOutState();
        state.authStatus = row.before;
        state.hasCompletedOnboarding = true;
        CloudTestStore store(state, stubs.reducer(), h.clock.clock());
        store.setExhaustive(false);
        const std::size_t startsBefore = engine.records->starts.size();

        // Both actions set sidecarStarting immediately, while the key pull and the launch are
        // still pending.
        store.send(row.action, [](State& s) { EXPECT_TRUE(s.sidecarStarting); });
        store.receive<actions::SidecarStarted>({}, 20'000);
        ASSERT_EQ(engine.records->starts.size(), startsBefore + 1);
        // The launch environment already holds the pulled key. This proves the start waited for
        // the pull instead of reading the emptied keychain.
        EXPECT_EQ(engine.records->starts.back().environment[QStringLiteral("ZHIPU_API_KEY")],
                  QStringLiteral("zai-pulled-key"));
        EXPECT_EQ(h.providerKey(QStringLiteral("z-ai")), QByteArray("zai-pulled-key"));
    }
    EXPECT_EQ(stubs.count<actions::SidecarStarted>(), 2);
}

} // namespace app_feature_sign_in_tests
