// The request each endpoint group sends (method, path, query, headers, body) and what it makes of
// the answer, against the test cloud.

#include "CloudAPITestSupport.h"
#include "Networking/CloudAPIClient.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using cloud_test::await;
using cloud_test::failure;
using cloud_test::jsonObject;

namespace {

constexpr auto kAuthSession = R"({"sessionId":"sess-1","userId":"u1","provider":"password","accessToken":"at",)"
                              R"("refreshToken":"rt","accessTokenTtlSeconds":3600,"refreshTokenTtlSeconds":0,)"
                              R"("issuedAt":"2026-05-01T10:00:00.000Z"})";
constexpr auto kPasswordState = R"({"ok":true,"userId":"u1","providers":["magic-link","password"]})";
constexpr auto kChallenge = R"({"email":"a@b.c","expiresAt":"2026-05-01T10:15:00Z","status":"pending"})";
constexpr auto kStatusPanel = R"({"entryId":"e1","serverId":"srv","quickStatus":"ok",)"
                              R"("lastDeployAt":"2026-05-01T10:00:00Z","services":[],"logs":[]})";
constexpr auto kWorkspace = R"({"id":"w1","user_id":"u1","name":"site","type":"cloud-ephemeral",)"
                            R"("created_at":"2026-05-01T10:00:00Z","updated_at":"2026-05-01T10:00:00.250+03:00",)"
                            R"("proxy_base_url":"https://ws.cloud.test/w1/"})";

QStringList keysOf(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

struct Expected {
    QByteArray method;
    QByteArray target;
    bool jsonBody = false;
};

void expectRequest(const TestCloudServer::Request& request, const Expected& expected)
{
    EXPECT_EQ(request.method, expected.method);
    EXPECT_EQ(request.target, expected.target);
    EXPECT_EQ(request.header("accept"), QByteArray("application/json"));
    if (expected.jsonBody) {
        EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    } else {
        EXPECT_FALSE(request.hasHeader("content-type"));
        EXPECT_TRUE(request.body.isEmpty());
    }
}

} // namespace

TEST(CloudAPIHealth, GetsHealthAtTheRootOfTheBase)
{
    TestCloudServer cloud;
    cloud.respond("GET", "health", R"({"ok":true,"service":"quelt-cloud","phases":["auth","billing"]})");
    const CloudHealthResponse health = await(CloudAPIClient(cloud.baseUrl()).health({}));
    EXPECT_EQ(health.service, QStringLiteral("quelt-cloud"));
    EXPECT_EQ(health.phases.size(), 2u);
    expectRequest(cloud.lastRequest(), {"GET", "/api/health"});
}

// ---- sign-in and account --------------------------------------------------------------------

TEST(CloudAPIAuth, SignInRequestsCarryTheirFlatBodies)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/auth/sessions", kAuthSession);
    cloud.respond("POST", "v1/auth/magic-link/complete", kAuthSession);
    cloud.respond("POST", "v1/auth/password/sign-in", kAuthSession);
    const CloudAPIClient anonymous(cloud.baseUrl());

    const CloudAuthSession session = await(anonymous.createSession(QStringLiteral("u1"), CloudAuthProvider::deviceFlow, {}));
    EXPECT_EQ(session.sessionId, QStringLiteral("sess-1"));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/sessions", true});
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"userId", "u1"}, {"provider", "device-flow"}}));

    await(anonymous.completeMagicLink(QStringLiteral("ml-token"), {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/magic-link/complete", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"magicLinkToken", "ml-token"}}));

    await(anonymous.signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pa\"ss"), {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/password/sign-in", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"email", "a@b.c"}, {"password", "pa\"ss"}}));
}

TEST(CloudAPIAuth, MagicLinkBodiesLeaveAbsentMembersOut)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/auth/magic-link/start", kChallenge);
    cloud.respond("POST", "v1/auth/magic-link/resend", kChallenge);
    const CloudAPIClient client(cloud.baseUrl());

    const CloudMagicLinkChallenge challenge = await(client.startMagicLink(QStringLiteral("a@b.c"), std::nullopt, std::nullopt, {}));
    EXPECT_EQ(challenge.status, CloudMagicLinkChallengeStatus::pending);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/magic-link/start", true});
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"email":"a@b.c"})"));

    const QUrl redirect(QStringLiteral("queltcode://auth/callback?state=x%20y&n=1#done"));
    await(client.resendMagicLink(QStringLiteral("a@b.c"), redirect, CloudPolicyConsent{QStringLiteral("2026-04-22")}, {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/magic-link/resend", true});
    EXPECT_EQ(cloud.lastJsonBody(),
              (QJsonObject{{"email", "a@b.c"},
                           {"redirectUri", "queltcode://auth/callback?state=x%20y&n=1#done"},
                           {"consent", QJsonObject{{"version", "2026-04-22"}}}}));
}

TEST(CloudAPIAuth, PasswordBodiesSendCurrentPasswordOnlyWhenGiven)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/auth/password/set", kPasswordState);
    cloud.respond("DELETE", "v1/auth/password", kPasswordState);
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    const CloudPasswordState state = await(client.setPassword(QStringLiteral("new-pass"), std::nullopt, {}));
    EXPECT_TRUE(state.ok);
    EXPECT_EQ(keysOf(cloud.lastJsonBody()), QStringList{"password"});
    EXPECT_EQ(cloud.lastRequest().header("authorization"), QByteArray("Bearer at"));

    await(client.setPassword(QStringLiteral("new-pass"), QString(""), {}));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"password", "new-pass"}, {"currentPassword", ""}}));

    // A DELETE that carries a JSON body.
    await(client.removePassword(QStringLiteral("old-pass"), {}));
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/auth/password", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"currentPassword", "old-pass"}}));
}

TEST(CloudAPIAuth, AccountReadsSendNoBody)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/auth/me", kAuthSession);
    cloud.respond("GET", "v1/auth/profile",
                  R"({"userId":"u1","providers":["password"],"role":"user","status":"active",)"
                  R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z"})");
    cloud.respond("DELETE", "v1/me",
                  R"({"ok":true,"userId":"u1","deletionRequestedAt":"2026-05-01T10:00:00Z","retentionDays":30})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.me({})).userId, QStringLiteral("u1"));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/auth/me"});
    EXPECT_EQ(await(client.profile({})).status, CloudUserStatus::active);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/auth/profile"});
    EXPECT_EQ(await(client.deleteMe({})).retentionDays, 30);
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/me"});
}

TEST(CloudAPIAuth, ExportReturnsTheBytesUnchanged)
{
    TestCloudServer cloud;
    QByteArray archive("PK\x03\x04", 4);
    archive += QByteArray("\x00\xFF\x00\xFE binary \r\n tail", 18);
    archive += QByteArray(64 * 1024, '\xFF');
    cloud.respond("GET", "v1/me/export", TestHttpServer::text(200, archive, "application/zip"));
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.exportMyData({})), archive);
    const auto request = cloud.lastRequest();
    EXPECT_EQ(request.target, QByteArray("/api/v1/me/export"));
    EXPECT_EQ(request.header("accept"), QByteArray("application/zip"));
    EXPECT_FALSE(request.hasHeader("content-type"));

    cloud.respond("GET", "v1/me/export", TestHttpServer::json(404, R"({"error":"not_found"})"));
    const auto error = failure<CloudAPIError>(client.exportMyData({}));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, CloudAPIError::httpStatus(404, QStringLiteral(R"({"error":"not_found"})")));
}

// ---- dashboard ------------------------------------------------------------------------------

TEST(CloudAPIDashboard, ReadsPutTheUserIdIntoThePath)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/plans", R"({"plans":[]})");
    cloud.respond("GET", "v1/deploy/servers", R"({"servers":[]})");
    cloud.respond("GET", "v1/billing/subscriptions/u%201", TestHttpServer::json(404, R"({"error":"not_found"})"));
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_TRUE(await(client.plans({})).empty());
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/plans"});
    EXPECT_TRUE(await(client.servers({})).empty());
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/deploy/servers"});

    const auto missing = failure<CloudAPIError>(client.subscription(QStringLiteral("u 1"), {}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->httpStatusCode(), 404);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/billing/subscriptions/u%201"});

    EXPECT_ANY_THROW(await(client.catalog(QStringLiteral("u1"), {})));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/catalog/u1"});
    EXPECT_ANY_THROW(await(client.cabinet(QStringLiteral("u1"), {})));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/cabinet/u1"});

    cloud.respond("GET", "v1/plans", R"({"items":[]})");
    EXPECT_TRUE(failure<json::DecodingError>(client.plans({})));
}

// ---- relay and share links ------------------------------------------------------------------

TEST(CloudAPIRelay, DataCallsCarryTheRelayTokenAndNeverTheBearer)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/relay/pull",
                  R"({"sessionId":"s1","cursor":4,"items":[{"id":"i1","seq":4,"dir":"input","body":"{}","createdAt":1.5}]})");
    cloud.respond("POST", "v1/relay/push", R"({"id":"p1","seq":5,"dir":"result","createdAt":2})");
    cloud.respond("GET", "v1/relay/status", R"({"online":true,"lastSeen":3,"sessionId":"s1"})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("bearer-never-sent"));

    const RelayPullResult pulled = await(client.relayPull(QStringLiteral("desk-1"), 0, {}));
    EXPECT_EQ(pulled.cursor, 4);
    ASSERT_EQ(pulled.items.size(), 1u);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/relay/pull?cursor=0"});
    EXPECT_EQ(cloud.lastRequest().header("x-relay-token"), QByteArray("desk-1"));
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));

    const QString message = QStringLiteral(R"({"type":"message.updated","properties":{"id":"m\"1"}})");
    await(client.relayPush(QStringLiteral("desk-1"), QStringLiteral("result"), message, {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/relay/push", true});
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));
    const QJsonObject pushed = cloud.lastJsonBody();
    EXPECT_EQ(keysOf(pushed), (QStringList{"body", "dir"}));
    ASSERT_TRUE(pushed.value("body").isString()); // the message travels as text, not as an object
    EXPECT_EQ(pushed.value("body").toString(), message);

    // An empty relay token is still sent, empty.
    EXPECT_TRUE(await(client.relayStatus(QString(""), {})).online);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/relay/status"});
    EXPECT_TRUE(cloud.lastRequest().hasHeader("x-relay-token"));
    EXPECT_EQ(cloud.lastRequest().header("x-relay-token"), QByteArray());
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));

    cloud.fail("GET", "v1/relay/pull", 401, "relay_token_invalid");
    const auto refused = failure<CloudAPIError>(client.relayPull(QStringLiteral("old"), -3, {}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->httpStatusCode(), 401);
    EXPECT_EQ(cloud.lastRequest().target, QByteArray("/api/v1/relay/pull?cursor=-3"));
}

TEST(CloudAPIRelay, ControlCallsGoThroughThePipelineWithTheBearer)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/relay/register", R"({"sessionId":"s1"})");
    cloud.respond("GET", "v1/relay/discover", R"({"devices":[{"sessionId":"s1","deviceName":"Mac","online":true,"lastSeen":1}]})");
    cloud.respond("POST", "v1/relay/connect", R"({"remoteToken":"r","sessionId":"s1"})");
    cloud.respond("POST", "v1/relay/open", R"({"code":"c","desktopToken":"d","expiresAt":9,"url":"https://x"})");
    cloud.respond("POST", "v1/relay/attach", R"({"remoteToken":"r","sessionId":"s1"})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    const RelayRegisterResult registered =
        await(client.relayRegister(QStringLiteral("s1"), std::nullopt, QStringLiteral("Mac"), std::nullopt, {}));
    EXPECT_FALSE(registered.desktopToken);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/relay/register", true});
    EXPECT_EQ(cloud.lastRequest().header("authorization"), QByteArray("Bearer at"));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"sessionId", "s1"}, {"deviceName", "Mac"}}));

    await(client.relayRegister(QStringLiteral("s1"), QStringLiteral("Fix"), QStringLiteral("Mac"), QStringLiteral("site"), {}));
    EXPECT_EQ(keysOf(cloud.lastJsonBody()), (QStringList{"deviceName", "projectName", "sessionId", "sessionTitle"}));

    EXPECT_EQ(await(client.relayDiscover({})).devices.size(), 1u);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/relay/discover"});

    await(client.relayConnect(QStringLiteral("s1"), QStringLiteral("dev"), {}));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"sessionId", "s1"}, {"deviceId", "dev"}}));
    await(client.relayOpen(QStringLiteral("s1"), {}));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"sessionId", "s1"}}));
    await(client.relayAttach(QStringLiteral("c"), QStringLiteral("dev"), {}));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"code", "c"}, {"deviceId", "dev"}}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/relay/attach", true});

    cloud.respond("GET", "v1/relay/discover", R"({})");
    EXPECT_TRUE(failure<json::DecodingError>(client.relayDiscover({})));
}

TEST(CloudAPIRelay, ShareLinks)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/sync/sessions/s%2F1/share",
                  R"({"token":"sh","url":"https://x/s","expiresAt":10,"role":"viewer","sessionId":"s/1"})");
    cloud.respond("POST", "v1/sync/share/join", R"({"sessionId":"s1","role":"viewer"})");
    cloud.respond("DELETE", "v1/sync/sessions/s1/share/m1", R"({"ok":false})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.createSessionShare(QStringLiteral("s/1"), QStringLiteral("viewer"), {})).role, "viewer");
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/sync/sessions/s%2F1/share", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"role", "viewer"}}));

    await(client.joinShare(QStringLiteral("sh"), {}));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"token", "sh"}}));

    EXPECT_FALSE(await(client.revokeShareMember(QStringLiteral("s1"), QStringLiteral("m1"), {})).ok);
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/sync/sessions/s1/share/m1"});
}

// ---- provider keys and spend ----------------------------------------------------------------

TEST(CloudAPIProviderKeys, RequestsAndAnswers)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/provider-keys/u1",
                  R"({"providers":[{"provider":"z-ai","displayName":"GLM","hasOverride":true,"optional":false,)"
                  R"("subscriptionMetered":true,"costUnit":"token","unitPriceUsd":0.5,"extra":1}],"enabled":true,"more":2})");
    cloud.respond("GET", "v1/provider-keys/u1/reveal",
                  R"({"providers":[{"provider":"exa","key":"k1"},{"provider":"exa","key":"k2"}]})");
    cloud.respond("PUT", "v1/provider-keys/u1/z-ai", R"({"ok":false,"userId":"u1","provider":"z-ai","hasOverride":true})");
    cloud.respond("PUT", "v1/provider-keys/u1/a%2Fb", R"({"ok":true,"userId":"u1","provider":"a/b","hasOverride":true})");
    cloud.respond("DELETE", "v1/provider-keys/u1/z-ai", R"({"ok":true,"userId":"u1","provider":"z-ai","hasOverride":false})");
    cloud.respond("GET", "v1/provider-spend/u1",
                  R"({"summary":[{"provider":"z-ai","costUnit":"token","unitCount":10.5,"costUsd":0.25,"requestCount":3}],)"
                  R"("recent":[{"userId":"u1","provider":"z-ai","keySource":"user","costUnit":"token","unitCount":1,)"
                  R"("costUsd":0.1,"occurredAt":"2026-05-01T10:00:00Z"}]})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    const ProviderKeyStateResponse state = await(client.providerKeyState(QStringLiteral("u1"), {}));
    EXPECT_TRUE(state.enabled);
    ASSERT_EQ(state.providers.size(), 1u);
    EXPECT_DOUBLE_EQ(state.providers[0].unitPriceUsd, 0.5);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/provider-keys/u1"});

    const ProviderKeyRevealResponse revealed = await(client.revealProviderKeys(QStringLiteral("u1"), {}));
    ASSERT_EQ(revealed.providers.size(), 2u);
    EXPECT_EQ(revealed.providers[1].key, QStringLiteral("k2"));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/provider-keys/u1/reveal"});

    // The key travels only in the body; "ok": false is an answer.
    EXPECT_FALSE(await(client.setProviderKey(QStringLiteral("u1"), QStringLiteral("z-ai"), QString(""), {})).ok);
    expectRequest(cloud.lastRequest(), {"PUT", "/api/v1/provider-keys/u1/z-ai", true});
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"key":""})"));
    await(client.setProviderKey(QStringLiteral("u1"), QStringLiteral("a/b"), QStringLiteral("sk-1"), {}));
    EXPECT_EQ(cloud.lastRequest().target, QByteArray("/api/v1/provider-keys/u1/a%2Fb"));
    EXPECT_FALSE(cloud.lastRequest().target.contains("sk-1"));

    EXPECT_FALSE(await(client.clearProviderKey(QStringLiteral("u1"), QStringLiteral("z-ai"), {})).hasOverride);
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/provider-keys/u1/z-ai"});

    const ProviderSpendResponse spend = await(client.providerSpend(QStringLiteral("u1"), {}));
    ASSERT_EQ(spend.recent.size(), 1u);
    EXPECT_EQ(spend.summary[0].requestCount, 3);
    EXPECT_EQ(spend.recent[0].occurredAt.toMSecsSinceEpoch(), 1777629600000);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/provider-spend/u1"});
}

TEST(CloudAPIProviderKeys, AnswersThatBreakTheirRecordFailWhole)
{
    TestCloudServer cloud;
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));
    cloud.respond("GET", "v1/provider-keys/u1", R"({"providers":[]})");
    EXPECT_TRUE(failure<json::DecodingError>(client.providerKeyState(QStringLiteral("u1"), {})));
    cloud.respond("GET", "v1/provider-spend/u1",
                  R"({"summary":[],"recent":[{"userId":"u1","provider":"z-ai","keySource":"user","costUnit":"token",)"
                  R"("unitCount":1,"costUsd":0.1,"occurredAt":1777629600}]})");
    EXPECT_TRUE(failure<json::DecodingError>(client.providerSpend(QStringLiteral("u1"), {})));
    cloud.respond("GET", "v1/provider-keys/u1/reveal", R"({"providers":[{"provider":"z-ai","key":null}]})");
    const auto error = failure<json::DecodingError>(client.revealProviderKeys(QStringLiteral("u1"), {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->path(), QStringLiteral("$.providers[0].key"));
}

// ---- deploys, catalog operations, inference -------------------------------------------------

TEST(CloudAPIDeploy, CatalogOperations)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/catalog/u1/entries/e1/status", kStatusPanel);
    cloud.respond("POST", "v1/catalog/u1/entries/e1/actions",
                  QByteArray(R"({"action":"open-logs","deleted":false,"statusPanel":)") + kStatusPanel + "}");
    cloud.respond("DELETE", "v1/catalog/u1/entries/e1", R"({"deleted":true})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.catalogStatus(QStringLiteral("u1"), QStringLiteral("e1"), {})).entryId, "e1");
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/catalog/u1/entries/e1/status"});

    const CatalogActionResult result =
        await(client.runCatalogAction(QStringLiteral("u1"), QStringLiteral("e1"), CatalogActionKind::openLogs, {}));
    EXPECT_EQ(result.action, CatalogActionKind::openLogs);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/catalog/u1/entries/e1/actions", true});
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"action":"open-logs"})"));

    // "delete" is an action's name, sent with POST.
    cloud.respond("POST", "v1/catalog/u1/entries/e1/actions", TestHttpServer::json(409, R"({"error":"busy"})"));
    EXPECT_TRUE(failure<CloudAPIError>(
        client.runCatalogAction(QStringLiteral("u1"), QStringLiteral("e1"), CatalogActionKind::remove, {})));
    EXPECT_EQ(cloud.lastRequest().method, QByteArray("POST"));
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"action":"delete"})"));

    EXPECT_TRUE(await(client.deleteCatalogEntry(QStringLiteral("u1"), QStringLiteral("e1"), {})));
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/catalog/u1/entries/e1"});

    // An entry whose date is unset cannot be written: nothing is sent.
    const int sent = cloud.requests().size();
    EXPECT_THROW(await(client.createCatalogEntry(QStringLiteral("u1"), CatalogEntry{}, {})), json::EncodingError);
    EXPECT_EQ(cloud.requests().size(), sent);

    // createCatalogEntry posts to ".../entries" without a trailing "/".
    CatalogEntry entry;
    entry.lastDeployAt = QDateTime(QDate(2026, 4, 22), QTime(10, 0), QTimeZone::utc());
    EXPECT_ANY_THROW(await(client.createCatalogEntry(QStringLiteral("u1"), entry, {})));
    EXPECT_EQ(cloud.lastRequest().target, QByteArray("/api/v1/catalog/u1/entries"));
    EXPECT_EQ(cloud.lastRequest().header("content-type"), QByteArray("application/json"));
}

TEST(CloudAPIDeploy, ServersRunsPreviewsAndInference)
{
    TestCloudServer cloud;
    cloud.respond("DELETE", "v1/deploy/servers/srv-1", R"({"deleted":false})");
    cloud.respond("DELETE", "v1/deploy/servers/gone", TestHttpServer::json(404, R"({"error":"not_found"})"));
    cloud.respond("DELETE", "v1/deploy/servers/odd", R"({"removed":true})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_FALSE(await(client.deleteServer(QStringLiteral("srv-1"), {})));
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/deploy/servers/srv-1"});
    const auto gone = failure<CloudAPIError>(client.deleteServer(QStringLiteral("gone"), {}));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->httpStatusCode(), 404);
    EXPECT_TRUE(failure<json::DecodingError>(client.deleteServer(QStringLiteral("odd"), {})));

    // The body records go out exactly as encoded by their own rules.
    const struct {
        QByteArray method;
        QByteArray target;
        std::function<void()> call;
        QByteArray expectedBody;
    } posts[] = {
        {"POST", "/api/v1/deploy/servers",
         [&] { await(client.createServer(DeploymentTarget{}, {})); },
         json::encode(DeploymentTarget{})},
        {"POST", "/api/v1/deploy/runs",
         [&] { await(client.triggerDeployRun(DeployRunRequest{}, {})); },
         json::encode(DeployRunRequest{})},
        {"POST", "/api/v1/deploy/previews",
         [&] { await(client.startPreviewDeploy(PreviewDeployRequest{}, {})); },
         json::encode(PreviewDeployRequest{})},
        {"POST", "/api/v1/inference/proxy",
         [&] { await(client.inference(InferenceRequest{}, {})); },
         json::encode(InferenceRequest{})},
    };
    for (const auto& post : posts) {
        SCOPED_TRACE(post.target.toStdString());
        EXPECT_ANY_THROW(post.call()); // the test cloud answers 404
        expectRequest(cloud.lastRequest(), {post.method, post.target, true});
        EXPECT_EQ(cloud.lastRequest().body, post.expectedBody);
    }

    EXPECT_ANY_THROW(await(client.previewDeployRun(QStringLiteral("run-1"), {})));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/deploy/previews/run-1"});
}

// ---- session sync ---------------------------------------------------------------------------

TEST(CloudAPISync, PullSessionsSendsTheWholePartOfSinceOrNothing)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/sync/sessions", R"({"sessions":[{"id":"s1","title":"One"}]})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));
    const struct {
        std::optional<double> since;
        QByteArray expectedTarget;
    } cases[] = {
        {std::nullopt, "/api/v1/sync/sessions"},
        {12.9, "/api/v1/sync/sessions?since=12"},
        {-2.5, "/api/v1/sync/sessions?since=-2"},
        {1'714'000'000'123.7, "/api/v1/sync/sessions?since=1714000000123"},
        {-9223372036854775808.0, "/api/v1/sync/sessions?since=-9223372036854775808"},
        {std::numeric_limits<double>::quiet_NaN(), "/api/v1/sync/sessions"},
        {std::numeric_limits<double>::infinity(), "/api/v1/sync/sessions"},
        {-std::numeric_limits<double>::infinity(), "/api/v1/sync/sessions"},
        {9223372036854775808.0, "/api/v1/sync/sessions"},
        {1e300, "/api/v1/sync/sessions"},
    };
    for (const auto& c : cases) {
        const SyncSessionsResponse pulled = await(client.pullSessions(c.since, {}));
        ASSERT_EQ(pulled.sessions.size(), 1u);
        EXPECT_EQ(pulled.sessions[0].title, QStringLiteral("One"));
        expectRequest(cloud.lastRequest(), {"GET", c.expectedTarget});
    }
}

TEST(CloudAPISync, PushesAndMessagePages)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/sync/sessions", R"({"synced":7})");
    cloud.respond("POST", "v1/sync/sessions/s%2F1/messages", R"({"accepted":0,"cursor":3})");
    cloud.respond("GET", "v1/sync/sessions/s1/messages", R"({"messages":[],"cursor":7,"hasMore":false})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.pushSessions({}, {})).synced, 7);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/sync/sessions", true});
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"sessions":[]})"));

    OCSession session;
    session.id = QStringLiteral("s1");
    session.title = QStringLiteral("Fix the build");
    await(client.pushSessions({session}, {}));
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"sessions":[{"id":"s1","title":"Fix the build"}]})"));

    const SyncMessagesCountResponse pushed = await(client.pushMessages(QStringLiteral("s/1"), {}, {}));
    EXPECT_EQ(pushed.cursor, 3);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/sync/sessions/s%2F1/messages", true});
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"messages":[]})"));

    const SyncMessagesResponse page = await(client.pullMessages(QStringLiteral("s1"), 0, 50, {}));
    EXPECT_EQ(page, (SyncMessagesResponse{{}, 7, false}));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/sync/sessions/s1/messages?cursor=0&limit=50"});

    cloud.respond("GET", "v1/sync/sessions/s1/messages", R"({"messages":[],"cursor":7})");
    EXPECT_TRUE(failure<json::DecodingError>(client.pullMessages(QStringLiteral("s1"), 7, 50, {})));
    EXPECT_TRUE(failure<CloudAPIError>(client.pullMessages(QString(), 0, 50, {})));
}

// ---- code workspaces ------------------------------------------------------------------------

TEST(CloudAPICodeWorkspaces, RequestsAndTheirBodies)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/code-workspaces", QByteArray("[") + kWorkspace + "]");
    cloud.respond("POST", "v1/code-workspaces", kWorkspace);
    cloud.respond("PUT", "v1/code-workspaces/w1", kWorkspace);
    cloud.respond("DELETE", "v1/code-workspaces/w1", R"({"deleted":false})");
    cloud.respond("POST", "v1/code-workspaces/w1/upload-zip", kWorkspace);
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    const auto list = await(client.codeWorkspaces({}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].type, CloudCodeWorkspaceType::cloudEphemeral);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/code-workspaces"});

    await(client.createCodeWorkspace(QStringLiteral("site"), CloudCodeWorkspaceType::cloudPersistent, std::nullopt, {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/code-workspaces", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"name", "site"}, {"type", "cloud-persistent"}}));
    await(client.createCodeWorkspace(QStringLiteral("site"), CloudCodeWorkspaceType::shared,
                                     QStringLiteral("https://git.example/site.git"), {}));
    EXPECT_EQ(cloud.lastJsonBody().value("gitRepoUrl").toString(), QStringLiteral("https://git.example/site.git"));

    await(client.updateCodeWorkspace(QStringLiteral("w1"), std::nullopt, std::nullopt, {}));
    expectRequest(cloud.lastRequest(), {"PUT", "/api/v1/code-workspaces/w1", true});
    EXPECT_EQ(cloud.lastRequest().body, QByteArray("{}"));

    EXPECT_FALSE(await(client.deleteCodeWorkspace(QStringLiteral("w1"), {})));
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/code-workspaces/w1"});

    const QByteArray zip("PK\x05\x06\x00\xFF\r\n\x00", 10);
    EXPECT_EQ(await(client.uploadCodeWorkspaceZip(QStringLiteral("w1"), zip, {})).id, QStringLiteral("w1"));
    const auto upload = cloud.lastRequest();
    EXPECT_EQ(upload.target, QByteArray("/api/v1/code-workspaces/w1/upload-zip"));
    EXPECT_EQ(upload.header("accept"), QByteArray("application/json"));
    EXPECT_EQ(upload.header("content-type"), QByteArray("application/zip"));
    EXPECT_EQ(upload.header("authorization"), QByteArray("Bearer at"));
    EXPECT_EQ(upload.body, zip);
}

TEST(CloudAPICodeWorkspaces, OneBadWorkspaceFailsTheWholeList)
{
    const QByteArray good = kWorkspace;
    struct Case {
        const char* name;
        QByteArray element;
        const char* expectedPath;
    };
    const Case cases[] = {
        {"unknown type", QByteArray(good).replace("cloud-ephemeral", "Cloud-Ephemeral"), "$[1].type"},
        {"missing proxy", QByteArray(good).replace(R"(,"proxy_base_url":"https://ws.cloud.test/w1/")", ""),
         "$[1].proxy_base_url"},
        {"calendar date", QByteArray(good).replace("2026-05-01T10:00:00Z", "2026-05-01"), "$[1].created_at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCloudServer cloud;
        cloud.respond("GET", "v1/code-workspaces", "[" + good + "," + c.element + "]");
        const auto error = failure<json::DecodingError>(CloudAPIClient(cloud.baseUrl()).codeWorkspaces({}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->path(), QString::fromLatin1(c.expectedPath));
    }
}

TEST(CloudAPICodeWorkspaces, RecordReadsSnakeCaseKeysOnly)
{
    QByteArray body = kWorkspace;
    body.replace("}", R"(,"gitRepoURL":"https://git.example/a.git","last_active_at":null,"root_path":"/srv"})");
    const CloudCodeWorkspace workspace = json::decode<CloudCodeWorkspace>(body);
    EXPECT_FALSE(workspace.gitRepoURL);
    EXPECT_FALSE(workspace.lastActiveAt);
    EXPECT_EQ(workspace.rootPath, QStringLiteral("/srv"));
    EXPECT_EQ(workspace.updatedAt.toMSecsSinceEpoch(), workspace.createdAt.toMSecsSinceEpoch() - 3 * 3600 * 1000 + 250);
    EXPECT_EQ(workspace.proxyBaseURL, QUrl(QStringLiteral("https://ws.cloud.test/w1/")));

    CloudCodeWorkspace named = workspace;
    named.id = QStringLiteral("w 1");
    named.name = QStringLiteral("a/b c");
    EXPECT_EQ(named.syntheticWorkspacePath(), QStringLiteral("cloud://w 1/a/b c"));
    named.name.clear();
    EXPECT_EQ(named.syntheticWorkspacePath(), QStringLiteral("cloud://w 1/"));
}

TEST(CloudAPICodeWorkspaces, EngineDescriptorPointsAtTheProxy)
{
    const QUrl cloud(QStringLiteral("https://cloud.dorvane.is"));
    const QUrl localCloud(QStringLiteral("http://127.0.0.1:5000/api/"));
    struct Case {
        const char* proxy;
        QUrl cloudBase;
        std::optional<QString> token;
        QString expectedHost;
        qint64 expectedPort;
        QString expectedAuth;
    };
    const Case cases[] = {
        {"https://cloud.dorvane.is/ws/w1/", cloud, QStringLiteral("t-1"), "cloud.dorvane.is", 443, "Bearer t-1"},
        {"https://Cloud.Dorvane.is:8443/ws/", cloud, QStringLiteral("t-1"), "cloud.dorvane.is", 8443, "Bearer t-1"},
        {"http://127.0.0.1:4096/", localCloud, QStringLiteral("t-1"), "127.0.0.1", 4096, "Bearer t-1"},
        {"http://127.0.0.1/", localCloud, QStringLiteral("t-1"), "127.0.0.1", 80, "Bearer t-1"},
        {"http://elsewhere.example:8080/", cloud, std::nullopt, "elsewhere.example", 8080, ""},
        {"https://elsewhere.example/", cloud, QString(""), "elsewhere.example", 443, "Bearer "},
        {"/no-host/", cloud, std::nullopt, "cloud.dorvane.is", 80, ""},
        {"/no-host/", localCloud, std::nullopt, "127.0.0.1", 80, ""},
    };
    const QDateTime before = QDateTime::currentDateTimeUtc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        CloudCodeWorkspace workspace;
        workspace.proxyBaseURL = QUrl(QString::fromLatin1(c.proxy));
        const SidecarRuntimeDescriptor descriptor = workspace.sidecarDescriptor(c.token, c.cloudBase);
        EXPECT_EQ(descriptor.hostname, c.expectedHost);
        EXPECT_EQ(descriptor.port, c.expectedPort);
        EXPECT_FALSE(descriptor.pid);
        EXPECT_EQ(descriptor.baseURL, workspace.proxyBaseURL);
        EXPECT_EQ(descriptor.apiVersion, QStringLiteral("cloud-workspace-v1"));
        EXPECT_TRUE(descriptor.authHeader == c.expectedAuth); // a secret: never printed
        EXPECT_GE(descriptor.startedAt, before);
        EXPECT_LE(descriptor.startedAt, QDateTime::currentDateTimeUtc());
    }
}

TEST(CloudAPICodeWorkspaces, TheTokenNeverGoesToAProxyOffTheCloudsHost)
{
    const QUrl cloud(QStringLiteral("https://cloud.dorvane.is"));
    for (const char* proxy : {"https://elsewhere.example/ws/", "http://cloud.dorvane.is/ws/",
                              "https://cloud.dorvane.is.elsewhere.example/", "/no-host/",
                              "http://127.0.0.1:4096/"}) {
        SCOPED_TRACE(proxy);
        CloudCodeWorkspace workspace;
        workspace.proxyBaseURL = QUrl(QString::fromLatin1(proxy));
        try {
            workspace.sidecarDescriptor(QStringLiteral("secret-token"), cloud);
            ADD_FAILURE() << "the descriptor was made";
        } catch (const CloudWorkspaceProxyError& error) {
            EXPECT_FALSE(error.description().contains(QStringLiteral("secret-token")));
        }
    }
    // The configured cloud decides, not the built-in address.
    const QUrl configured(QStringLiteral("https://cloud.example.org/api/"));
    CloudCodeWorkspace workspace;
    workspace.proxyBaseURL = QUrl(QStringLiteral("https://cloud.example.org/ws/w1/"));
    EXPECT_NO_THROW(workspace.sidecarDescriptor(QStringLiteral("secret-token"), configured));
    workspace.proxyBaseURL = defaultCloudBaseURL();
    EXPECT_THROW(workspace.sidecarDescriptor(QStringLiteral("secret-token"), configured), CloudWorkspaceProxyError);
}
