// Sign-in, password and sign-out as the cloud sees them, the token each authenticated call sends,
// and the restore of a stored sign-in.

#include "CloudServiceTestSupport.h"
#include "Models/ReferenceDate.h"

namespace cloud_service_sign_in_tests {

using namespace cloud_service_test;
using cloud_test::await;
using cloud_test::failure;
using cloud_test::keysOf;

namespace {

// Parses a recorded request's body as a JSON object.
QJsonObject bodyOf(const TestCloudServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

TEST(CloudServiceSignIn, PasswordSignInStoresTheSetThenReadsProfileAndDashboardWithTheNewToken)
{
    Harness h;
    // A sign-in stored for another user, which the new sign-in must replace.
    h.store().save(h.storedSet(QStringLiteral("someone-else"), QStringLiteral("old-token")));
    h.cloud.respond("POST", "v1/auth/password/sign-in",
                    sessionJson(QStringLiteral("u-77"), QStringLiteral("password"), QStringLiteral("new-token")));
    h.cloud.respond("GET", "v1/auth/profile", profileJson(QStringLiteral("u-77")));
    h.scriptDashboard(QStringLiteral("u-77")); // no subscription: 404

    // There is no token in the context, so only the sign-in's own token can authorize the later
    // calls.
    CloudDashboardContext context = h.context(QStringLiteral("local-user"), std::nullopt);
    // A set budget is sent with the usage request, as the sorted targets below show.
    context.monthlyBudgetTokens = 500;
    // The email and password go out exactly as typed, spaces included.
    const CloudAuthBootstrapResult result = await(h.client().signInWithPassword(
        context, QStringLiteral(" A@B.c "), QStringLiteral("pw "), CancellationToken()));

    const auto requests = h.cloud.requests();
    // One sign-in, one profile read and seven dashboard requests.
    ASSERT_EQ(requests.size(), 9);
    // The sign-in comes first and the profile read second, before any dashboard request.
    EXPECT_EQ(requests[0].path, h.cloud.fullPath("v1/auth/password/sign-in"));
    // The sign-in itself carries no authorization header.
    EXPECT_FALSE(requests[0].hasHeader("authorization"));
    EXPECT_EQ(bodyOf(requests[0]), (QJsonObject{{"email", " A@B.c "}, {"password", "pw "}}));
    EXPECT_EQ(requests[1].path, h.cloud.fullPath("v1/auth/profile"));
    QList<QByteArray> dashboard;
    // Every call after the sign-in uses the new token, and the targets from index 2 on belong to
    // the dashboard.
    for (int i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].header("authorization"), QByteArray("Bearer new-token"));
        if (i > 1)
            dashboard << requests[i].target;
    }
    // Sorted because the dashboard requests run at once and arrive in no fixed order.
    std::sort(dashboard.begin(), dashboard.end());
    // The targets keep the base URL's /api prefix and their query, and usage gets tier=pro and
    // monthlyBudgetTokens=500.
    EXPECT_EQ(dashboard, (QList<QByteArray>{"/api/health", "/api/v1/billing/subscriptions/u-77", "/api/v1/cabinet/u-77",
                                            "/api/v1/catalog/u-77", "/api/v1/deploy/servers", "/api/v1/plans",
                                            "/api/v1/usage/u-77?tier=pro&monthlyBudgetTokens=500"}));

    // The new sign-in replaced the earlier one.
    const auto stored = h.store().load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userID, QStringLiteral("u-77"));
    EXPECT_EQ(stored->accessToken, QStringLiteral("new-token"));
    EXPECT_EQ(stored->provider, QStringLiteral("password"));

    // The returned context takes its user, token and provider from the session and keeps the
    // budget and base URL.
    EXPECT_EQ(result.context.userID, QStringLiteral("u-77"));
    EXPECT_EQ(result.context.accessToken, QStringLiteral("new-token"));
    EXPECT_EQ(result.context.bootstrapProvider, CloudAuthProvider::password);
    EXPECT_EQ(result.context.tier, BillingTier::pro); // no subscription: the context's tier stays
    EXPECT_EQ(result.context.monthlyBudgetTokens, 500);
    EXPECT_EQ(result.context.baseURL, h.cloud.baseUrl());
    EXPECT_EQ(result.message, QStringLiteral("Signed in with password for u-77."));
    // The profile read returned the signed-in user, and the snapshot is the dashboard loaded with
    // the new token.
    ASSERT_TRUE(result.profile);
    EXPECT_EQ(result.profile->userId, QStringLiteral("u-77"));
    EXPECT_FALSE(result.snapshot.subscription);
    ASSERT_TRUE(result.snapshot.cabinet);
    EXPECT_EQ(result.snapshot.usage.summary.totalTokens, 42);
}

TEST(CloudServiceSignIn, MagicLinkCompletionTakesTheSubscriptionsTierAndItsOwnMessage)
{
    Harness h;
    // The session names a provider other than magic link, yet the message below still says magic
    // link.
    h.cloud.respond("POST", "v1/auth/magic-link/complete",
                    sessionJson(QStringLiteral("u-9"), QStringLiteral("github"), QStringLiteral("ml-token")));
    h.cloud.respond("GET", "v1/auth/profile", profileJson(QStringLiteral("u-9")));
    // The subscription here is team, so the returned context takes team over its own tier.
    h.scriptDashboard(QStringLiteral("u-9"), QStringLiteral("team"));
    const CloudAuthBootstrapResult result =
        await(h.client().completeMagicLink(h.context(), QStringLiteral(" link-token "), CancellationToken()));
    // The link token goes out untrimmed.
    EXPECT_EQ(bodyOf(h.cloud.requests().first()), (QJsonObject{{"magicLinkToken", " link-token "}}));
    EXPECT_EQ(result.context.tier, BillingTier::team);
    EXPECT_EQ(result.message, QStringLiteral("Signed in with magic link for u-9."));
    EXPECT_EQ(h.requestsTo("v1/usage/u-9").first().rawQuery, QByteArray("tier=pro")); // no budget, tier only
}

TEST(CloudServiceSignIn, ARejectedSignInStoresNothingAndAFailedBootstrapKeepsTheSavedSet)
{
    Harness h;
    // A 401 on completion fails before anything is saved.
    h.cloud.fail("POST", "v1/auth/magic-link/complete", 401, "invalid_token");
    const auto rejected = failure<CloudAPIError>(
        h.client().completeMagicLink(h.context(), QStringLiteral("bad"), CancellationToken()));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->httpStatusCode(), 401);
    EXPECT_EQ(h.memory->count(), 0);

    // The sign-in succeeds but the profile read fails, so the bootstrap as a whole fails.
    h.cloud.respond("POST", "v1/auth/password/sign-in",
                    sessionJson(QStringLiteral("u-1"), QStringLiteral("password"), QStringLiteral("t-1")));
    h.cloud.fail("GET", "v1/auth/profile", 500, "boom");
    EXPECT_TRUE(failure<CloudAPIError>(
        h.client().signInWithPassword(h.context(), QStringLiteral("e"), QStringLiteral("p"), CancellationToken())));
    // The token set was saved before the profile read, and the failure leaves it in place.
    ASSERT_TRUE(h.store().load());
    EXPECT_EQ(h.store().load()->accessToken, QStringLiteral("t-1"));
}

TEST(CloudServiceSignIn, MagicLinkRequestsSendExactlyTheirMembers)
{
    Harness h;
    const QByteArray challenge = R"({"email":" A@B.c ","expiresAt":"2026-05-01T10:15:00Z","status":"pending"})";
    h.cloud.respond("POST", "v1/auth/magic-link/start", challenge);
    h.cloud.respond("POST", "v1/auth/magic-link/resend", challenge);
    const CloudServiceClient client = h.client();

    // Without consent, the body has only the email and the app's redirect URI, and the request
    // carries no authorization header.
    await(client.requestMagicLink(h.context(), QStringLiteral(" A@B.c "), std::nullopt, CancellationToken()));
    EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"email", " A@B.c "}, {"redirectUri", "queltcode://auth/magic-link"}}));
    EXPECT_FALSE(h.cloud.lastRequest().hasHeader("authorization"));

    // With consent, the body gains a consent object carrying the policy version.
    const CloudPolicyConsent consent{QStringLiteral("2026-04-22")};
    const CloudMagicLinkChallenge answer =
        await(client.resendMagicLink(h.context(), QStringLiteral("x@y.z"), consent, CancellationToken()));
    EXPECT_EQ(h.cloud.lastRequest().path, h.cloud.fullPath("v1/auth/magic-link/resend"));
    EXPECT_EQ(keysOf(h.cloud.lastJsonBody()), (QStringList{"consent", "email", "redirectUri"}));
    EXPECT_EQ(h.cloud.lastJsonBody().value("consent").toObject(), (QJsonObject{{"version", "2026-04-22"}}));
    // The returned challenge is decoded from the cloud's answer, not from the email that was sent.
    EXPECT_EQ(answer.email, QStringLiteral(" A@B.c "));
    // Neither request stores anything.
    EXPECT_EQ(h.memory->count(), 0);
}

TEST(CloudServiceSignIn, SignInWithMagicLinkAlwaysEndsInTheConfirmationFailure)
{
    Harness h;
    h.cloud.respond("POST", "v1/auth/magic-link/start",
                    R"({"email":"e","expiresAt":"2026-05-01T10:15:00Z","status":"pending"})");
    // The start request succeeds, yet the call fails with a fixed 409 that carries no server error
    // code.
    const auto error =
        failure<CloudAPIError>(h.client().signInWithMagicLink(h.context(), QStringLiteral("e"), CancellationToken()));
    ASSERT_TRUE(error);
    // The error equals one built with CloudAPIError::httpStatus, so its description takes the
    // status-failure form below.
    EXPECT_EQ(*error, CloudAPIError::httpStatus(409, QStringLiteral("Interactive magic-link confirmation is required.")));
    EXPECT_EQ(error->description(),
              QStringLiteral("Cloud API request failed with status 409: Interactive magic-link confirmation is required."));
    EXPECT_FALSE(error->serverErrorCode());
    EXPECT_EQ(keysOf(h.cloud.lastJsonBody()), (QStringList{"email", "redirectUri"}));

    // When the start request itself fails, its own error comes through instead of the 409.
    h.cloud.fail("POST", "v1/auth/magic-link/start", 429, "rate_limited");
    const auto rejected =
        failure<CloudAPIError>(h.client().signInWithMagicLink(h.context(), QStringLiteral("e"), CancellationToken()));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->serverErrorCode(), QStringLiteral("rate_limited"));
}

TEST(CloudServiceSignIn, PasswordChangesSendTheCurrentPasswordOnlyWhenGiven)
{
    Harness h;
    const QByteArray state = R"({"ok":true,"userId":"u1","providers":["password"]})";
    h.cloud.respond("POST", "v1/auth/password/set", state);
    h.cloud.respond("DELETE", "v1/auth/password", state);
    const CloudServiceClient client = h.client();

    // nullopt leaves currentPassword out, while an empty string sends it empty.
    await(client.setPassword(h.context(), QStringLiteral("new"), std::nullopt, CancellationToken()));
    EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"password", "new"}}));
    // The call is authorized by the context's token.
    EXPECT_EQ(h.cloud.lastRequest().header("authorization"), QByteArray("Bearer tok"));
    await(client.setPassword(h.context(), QStringLiteral("new"), QString(), CancellationToken()));
    EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"password", "new"}, {"currentPassword", ""}}));
    // Removing a password sends the current one untrimmed.
    const CloudPasswordState removed =
        await(client.removePassword(h.context(), QStringLiteral(" old "), CancellationToken()));
    EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"currentPassword", " old "}}));
    EXPECT_TRUE(removed.ok);
}

TEST(CloudServiceSignIn, SignOutDeletesTheStoredSetAndSucceedsWithNothingStored)
{
    Harness h;
    h.store().save(h.storedSet(QStringLiteral("u1"), QStringLiteral("t")));
    const CloudServiceClient client = h.client();
    // Signing out deletes the stored set without sending any request.
    client.signOut();
    EXPECT_EQ(h.memory->count(), 0);
    // A second sign-out, with nothing stored, still succeeds.
    EXPECT_NO_THROW(client.signOut());
    EXPECT_TRUE(h.cloud.requests().isEmpty());
}

// ---- the token an authenticated call sends ---------------------------------------------------------

TEST(CloudServiceToken, TheStoredSetOfTheSameUserWinsOverTheContextToken)
{
    Harness h;
    // A stored set for u1 that competes with the context's own token.
    h.store().save(h.storedSet(QStringLiteral("u1"), QStringLiteral("stored")));
    h.cloud.respond("GET", "v1/relay/discover", R"({"devices":[]})");
    // Same user, so the stored token is sent.
    await(h.client().discoverMacs(h.context(QStringLiteral("u1"), QStringLiteral("ctx")), CancellationToken()));
    EXPECT_EQ(h.cloud.lastRequest().header("authorization"), QByteArray("Bearer stored"));
    // The user match is case-sensitive: U1 counts as another user, so the context token goes out.
    await(h.client().discoverMacs(h.context(QStringLiteral("U1"), QStringLiteral("ctx")), CancellationToken()));
    EXPECT_EQ(h.cloud.lastRequest().header("authorization"), QByteArray("Bearer ctx"));
}

TEST(CloudServiceToken, ABootstrapSessionNeverSignsOutAnotherUser)
{
    Harness h;
    // Stored for U, which differs from the context's u only by case.
    const CloudTokenSet other = h.storedSet(QStringLiteral("U"), QStringLiteral("theirs"));
    h.store().save(other);
    h.cloud.respond("POST", "v1/auth/sessions",
                    sessionJson(QStringLiteral("u"), QStringLiteral("github"), QStringLiteral("bootstrap")));
    h.cloud.respond("GET", "v1/relay/discover", R"({"devices":[]})");

    // There is no context token and no stored set for this user. A bootstrap session is therefore
    // created first, unauthenticated and with only userId and provider, and its token authorizes
    // the call.
    await(h.client().discoverMacs(h.context(QStringLiteral("u"), std::nullopt), CancellationToken()));
    const auto requests = h.cloud.requests();
    // Two requests: the bootstrap and the discovery it authorized.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].hasHeader("authorization"));
    EXPECT_EQ(bodyOf(requests[0]), (QJsonObject{{"userId", "u"}, {"provider", "github"}}));
    EXPECT_EQ(requests[1].header("authorization"), QByteArray("Bearer bootstrap"));
    // The other user's set is left exactly as it was.
    EXPECT_EQ(h.store().load(), other);
}

TEST(CloudServiceToken, AnEmptyContextTokenCreatesAndStoresABootstrapSession)
{
    Harness h;
    h.cloud.respond("POST", "v1/auth/sessions",
                    sessionJson(QStringLiteral("u1"), QStringLiteral("github"), QStringLiteral("bootstrap"), 0, 0));
    h.cloud.respond("POST", "v1/sync/share/join", R"({"sessionId":"s","role":"viewer"})");
    // An empty token counts as none, so a bootstrap session is created and, with no other set
    // stored, saved.
    await(h.client().joinShare(h.context(QStringLiteral("u1"), QString()), QStringLiteral("t"), CancellationToken()));
    EXPECT_EQ(h.cloud.lastRequest().header("authorization"), QByteArray("Bearer bootstrap"));
    const auto stored = h.store().load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, QStringLiteral("bootstrap"));
    // The saved refresh expiry is the reference distant-future date.
    EXPECT_EQ(stored->refreshTokenExpiresAt, referenceDate::distantFuture());
}

TEST(CloudServiceToken, AFailedBootstrapSendsNothingElse)
{
    Harness h;
    h.cloud.fail("POST", "v1/auth/sessions", 503, "down");
    const auto error = failure<CloudAPIError>(
        h.client().setPassword(h.context(QStringLiteral("u1"), std::nullopt), QStringLiteral("p"), std::nullopt,
                               CancellationToken()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpStatusCode(), 503);
    // The failed bootstrap is the only request; the call itself is never sent.
    EXPECT_EQ(h.cloud.requests().size(), 1);
    EXPECT_EQ(h.memory->count(), 0);
}

// ---- restoring a stored sign-in ---------------------------------------------------------------------

TEST(CloudServiceRestore, NothingStoredAndNoTokenInTheEnvironmentRestoresNothingWithoutARequest)
{
    Harness h;
    // restoreSession takes no context, so the base URL comes from the environment.
    h.environment[QStringLiteral("QUELT_CLOUD_BASE_URL")] = h.cloud.baseUrl().toString();
    EXPECT_FALSE(await(h.client().restoreSession(CancellationToken())));
    EXPECT_TRUE(h.cloud.requests().isEmpty());
}

TEST(CloudServiceRestore, AStoredSetWithAnUnknownProviderRestoresAsMagicLinkAndIsRewritten)
{
    Harness h;
    h.environment[QStringLiteral("QUELT_CLOUD_BASE_URL")] = h.cloud.baseUrl().toString();
    CloudTokenSet stored = h.storedSet(QStringLiteral("u5"), QStringLiteral("kept"));
    // A provider the client does not know.
    stored.provider = QStringLiteral("sso");
    h.store().save(stored);
    h.cloud.respond("GET", "v1/auth/profile", profileJson(QStringLiteral("u5")));
    h.scriptDashboard(QStringLiteral("u5"));

    const auto result = await(h.client().restoreSession(CancellationToken()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->context.userID, QStringLiteral("u5"));
    EXPECT_EQ(result->context.bootstrapProvider, CloudAuthProvider::magicLink);
    EXPECT_EQ(result->message, QStringLiteral("Signed in with magic link for u5."));
    // The first request is the profile read, made with the stored token.
    EXPECT_EQ(h.cloud.requests().first().header("authorization"), QByteArray("Bearer kept"));
    const auto rewritten = h.store().load();
    ASSERT_TRUE(rewritten);
    // The set is saved again with the provider it was restored as.
    EXPECT_EQ(rewritten->provider, QStringLiteral("magic-link"));
    // The rewritten set's refresh expiry is also the reference distant-future date.
    EXPECT_EQ(rewritten->refreshTokenExpiresAt, referenceDate::distantFuture());
}

TEST(CloudServiceRestore, AStoredSessionTheCloudRejectsIsForgotten)
{
    Harness h;
    h.environment[QStringLiteral("QUELT_CLOUD_BASE_URL")] = h.cloud.baseUrl().toString();
    h.store().save(h.storedSet(QStringLiteral("u5"), QStringLiteral("revoked")));
    h.cloud.fail("GET", "v1/auth/profile", 401, "invalid_token");
    // A 401 on the profile read means the stored session is no longer valid, so it is deleted and
    // nothing is restored.
    EXPECT_FALSE(await(h.client().restoreSession(CancellationToken())));
    EXPECT_EQ(h.memory->count(), 0);

    // Another failure is the caller's to see, and the item stays.
    h.store().save(h.storedSet(QStringLiteral("u5"), QStringLiteral("fine")));
    h.cloud.fail("GET", "v1/auth/profile", 500, "boom");
    EXPECT_TRUE(failure<CloudAPIError>(h.client().restoreSession(CancellationToken())));
    EXPECT_EQ(h.memory->count(), 1);
}

TEST(CloudServiceRestore, AnAccessTokenFromTheEnvironmentSignsInWithoutStoringAnything)
{
    Harness h;
    h.environment[QStringLiteral("QUELT_CLOUD_BASE_URL")] = h.cloud.baseUrl().toString();
    // With nothing stored, a token from the environment is used.
    h.environment[QStringLiteral("QUELT_ACCESS_TOKEN")] = QStringLiteral("env-token");
    h.cloud.respond("GET", "v1/auth/profile", profileJson(QStringLiteral("who")));
    h.scriptDashboard(QStringLiteral("who"), QStringLiteral("starter"));
    const auto result = await(h.client().restoreSession(CancellationToken()));
    ASSERT_TRUE(result);
    // The user comes from the profile read and the tier from the subscription.
    EXPECT_EQ(result->context.userID, QStringLiteral("who"));
    EXPECT_EQ(result->context.tier, BillingTier::starter);
    EXPECT_EQ(result->message, QStringLiteral("Signed in with access token for who."));
    // The environment token is not stored.
    EXPECT_EQ(h.memory->count(), 0);
}

} // namespace cloud_service_sign_in_tests
