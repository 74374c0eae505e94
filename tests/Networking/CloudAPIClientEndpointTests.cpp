// The request each health, sign-in, dashboard, relay and provider-key endpoint sends (method, path,
// query, headers, body) and what it makes of the answer, against the test cloud.

#include "CloudAPITestSupport.h"
#include "Networking/CloudAPIClient.h"

#include <gtest/gtest.h>

namespace cloud_api_client_endpoint_tests {

using cloud_test::await;
using cloud_test::expectRequest;
using cloud_test::failure;
using cloud_test::keysOf;

namespace {

// Drives each CloudAPIClient endpoint against a TestCloudServer that answers canned JSON per
// method and relative path. Each test builds its own server, registers answers with respond (or
// fail), builds a client on cloud.baseUrl() with or without a bearer token, and awaits calls one
// after another. Because each call finishes before the next starts, lastRequest and lastJsonBody
// always describe the call just made. The checks cover flat JSON bodies, members left out when an
// optional argument is nullopt, percent-escaped ids in paths, and the relay token header in place
// of the bearer. They also cover answers that fail decoding as a whole.
constexpr auto kAuthSession = R"({"sessionId":"sess-1","userId":"u1","provider":"password","accessToken":"at",)"
                              R"("refreshToken":"rt","accessTokenTtlSeconds":3600,"refreshTokenTtlSeconds":0,)"
                              R"("issuedAt":"2026-05-01T10:00:00.000Z"})";
// Shared answer for setPassword and removePassword; both decode it into CloudPasswordState, and
// only ok is checked.
constexpr auto kPasswordState = R"({"ok":true,"userId":"u1","providers":["magic-link","password"]})";
// Answer for both magic-link start and resend; its status string "pending" must decode to
// CloudMagicLinkChallengeStatus::pending.
constexpr auto kChallenge = R"({"email":"a@b.c","expiresAt":"2026-05-01T10:15:00Z","status":"pending"})";

} // namespace

// The trailing {} passes a default-constructed CancellationToken, as every call in this file does.
TEST(CloudAPIHealth, GetsHealthAtTheRootOfTheBase)
{
    // respond takes the path relative to the base path with no leading slash, while expectRequest
    // checks the full target the server saw, here with the default base path in front.
    TestCloudServer cloud;
    cloud.respond("GET", "health", R"({"ok":true,"service":"quelt-cloud","phases":["auth","billing"]})");
    // The two-element phases array must survive decoding as a two-element list.
    const CloudHealthResponse health = await(CloudAPIClient(cloud.baseUrl()).health({}));
    EXPECT_EQ(health.service, QStringLiteral("quelt-cloud"));
    EXPECT_EQ(health.phases.size(), 2u);
    // expectRequest is given a third member, true, only for calls checked as sending a body; a
    // bodiless GET leaves it out.
    expectRequest(cloud.lastRequest(), {"GET", "/api/health"});
}

// ---- sign-in and account --------------------------------------------------------------------

TEST(CloudAPIAuth, SignInRequestsCarryTheirFlatBodies)
{
    // All three sign-in routes answer with the same session, so the checks below concentrate on
    // what each request sends.
    TestCloudServer cloud;
    cloud.respond("POST", "v1/auth/sessions", kAuthSession);
    cloud.respond("POST", "v1/auth/magic-link/complete", kAuthSession);
    cloud.respond("POST", "v1/auth/password/sign-in", kAuthSession);
    // Built from a base URL alone, so the client holds no bearer token and the sign-in requests
    // carry no authorization header.
    const CloudAPIClient anonymous(cloud.baseUrl());

    // CloudAuthProvider::deviceFlow must go on the wire as the string "device-flow", as the body
    // check below shows.
    const CloudAuthSession session = await(anonymous.createSession(QStringLiteral("u1"), CloudAuthProvider::deviceFlow, {}));
    EXPECT_EQ(session.sessionId, QStringLiteral("sess-1"));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/sessions", true});
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));
    // lastJsonBody parses the recorded body; QJsonObject equality compares names and values, so
    // member order in the sent text does not matter.
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"userId", "u1"}, {"provider", "device-flow"}}));

    await(anonymous.completeMagicLink(QStringLiteral("ml-token"), {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/magic-link/complete", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"magicLinkToken", "ml-token"}}));

    // The password holds a double quote, so it must be JSON-escaped in the body rather than pasted
    // in as text; the parsed body has to give it back unchanged.
    await(anonymous.signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pa\"ss"), {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/password/sign-in", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"email", "a@b.c"}, {"password", "pa\"ss"}}));
}

// Optional arguments given as nullopt must leave their members out of the body entirely, not send
// them as null.
TEST(CloudAPIAuth, MagicLinkBodiesLeaveAbsentMembersOut)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/auth/magic-link/start", kChallenge);
    cloud.respond("POST", "v1/auth/magic-link/resend", kChallenge);
    const CloudAPIClient client(cloud.baseUrl());

    const CloudMagicLinkChallenge challenge = await(client.startMagicLink(QStringLiteral("a@b.c"), std::nullopt, std::nullopt, {}));
    EXPECT_EQ(challenge.status, CloudMagicLinkChallengeStatus::pending);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/magic-link/start", true});
    // Comparing raw bytes instead of the parsed object proves that email is the only member and
    // that the body is written compactly, with no spaces.
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"email":"a@b.c"})"));

    // The redirect holds an escaped space, a query and a fragment; the body must carry the URL
    // text exactly as written, with %20 still escaped and the fragment kept.
    const QUrl redirect(QStringLiteral("queltcode://auth/callback?state=x%20y&n=1#done"));
    // A CloudPolicyConsent becomes a nested consent object holding its version.
    await(client.resendMagicLink(QStringLiteral("a@b.c"), redirect, CloudPolicyConsent{QStringLiteral("2026-04-22")}, {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/auth/magic-link/resend", true});
    EXPECT_EQ(cloud.lastJsonBody(),
              (QJsonObject{{"email", "a@b.c"},
                           {"redirectUri", "queltcode://auth/callback?state=x%20y&n=1#done"},
                           {"consent", QJsonObject{{"version", "2026-04-22"}}}}));
}

// nullopt and an empty string are different inputs: only nullopt drops currentPassword from the
// body.
TEST(CloudAPIAuth, PasswordBodiesSendCurrentPasswordOnlyWhenGiven)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/auth/password/set", kPasswordState);
    cloud.respond("DELETE", "v1/auth/password", kPasswordState);
    // The second constructor argument is the bearer token, sent as "Bearer at" on these account
    // calls.
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    const CloudPasswordState state = await(client.setPassword(QStringLiteral("new-pass"), std::nullopt, {}));
    EXPECT_TRUE(state.ok);
    // keysOf lists the body's member names; a single "password" entry shows that a nullopt current
    // password sends nothing, not null and not "".
    EXPECT_EQ(keysOf(cloud.lastJsonBody()), QStringList{"password"});
    EXPECT_EQ(cloud.lastRequest().header("authorization"), QByteArray("Bearer at"));

    // An empty QString counts as given, so currentPassword goes out as an empty string.
    await(client.setPassword(QStringLiteral("new-pass"), QString(""), {}));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"password", "new-pass"}, {"currentPassword", ""}}));

    // A DELETE that carries a JSON body.
    await(client.removePassword(QStringLiteral("old-pass"), {}));
    // removePassword is a DELETE with a JSON body, unlike deleteMe further down, which sends none.
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/auth/password", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"currentPassword", "old-pass"}}));
}

// Account reads and the account delete are checked only by method and target, because none of them
// carries a body.
TEST(CloudAPIAuth, AccountReadsSendNoBody)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/auth/me", kAuthSession);
    cloud.respond("GET", "v1/auth/profile",
                  R"({"userId":"u1","providers":["password"],"role":"user","status":"active",)"
                  R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z"})");
    // retentionDays must come out as the integer 30 when deleteMe's answer is decoded.
    cloud.respond("DELETE", "v1/me",
                  R"({"ok":true,"userId":"u1","deletionRequestedAt":"2026-05-01T10:00:00Z","retentionDays":30})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.me({})).userId, QStringLiteral("u1"));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/auth/me"});
    // The status string "active" must map to CloudUserStatus::active.
    EXPECT_EQ(await(client.profile({})).status, CloudUserStatus::active);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/auth/profile"});
    EXPECT_EQ(await(client.deleteMe({})).retentionDays, 30);
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/me"});
}

TEST(CloudAPIAuth, ExportReturnsTheBytesUnchanged)
{
    TestCloudServer cloud;
    // The archive mixes NUL, 0xFF, CR and LF bytes with 64 KiB of 0xFF. Any text decoding,
    // line-ending rewrite or cut at a NUL or at a buffer boundary would change it. The explicit
    // lengths make the QByteArray keep the embedded NUL bytes.
    QByteArray archive("PK\x03\x04", 4);
    archive += QByteArray("\x00\xFF\x00\xFE binary \r\n tail", 18);
    archive += QByteArray(64 * 1024, '\xFF');
    // TestHttpServer::text sends the bytes as they are, under the given content type rather than
    // JSON.
    cloud.respond("GET", "v1/me/export", TestHttpServer::text(200, archive, "application/zip"));
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    // Byte-for-byte equality shows the export is returned exactly as received and never passed
    // through JSON or text decoding.
    EXPECT_EQ(await(client.exportMyData({})), archive);
    const auto request = cloud.lastRequest();
    EXPECT_EQ(request.target, QByteArray("/api/v1/me/export"));
    // The export asks for application/zip, while the JSON calls ask for application/json; as a
    // bodiless GET it sends no content-type.
    EXPECT_EQ(request.header("accept"), QByteArray("application/zip"));
    EXPECT_FALSE(request.hasHeader("content-type"));

    // Registering the same method and path again replaces the earlier answer, so the next export
    // gets the 404.
    cloud.respond("GET", "v1/me/export", TestHttpServer::json(404, R"({"error":"not_found"})"));
    const auto error = failure<CloudAPIError>(client.exportMyData({}));
    ASSERT_TRUE(error);
    // The error keeps the status together with the body text as received, from which
    // serverErrorCode can still be read.
    EXPECT_EQ(*error, CloudAPIError::httpStatus(404, QStringLiteral(R"({"error":"not_found"})")));
}

// ---- dashboard ------------------------------------------------------------------------------

TEST(CloudAPIDashboard, ReadsPutTheUserIdIntoThePath)
{
    // Reads that need the user id put it into the path as one segment; plans and servers take
    // none.
    TestCloudServer cloud;
    cloud.respond("GET", "v1/plans", R"({"plans":[]})");
    cloud.respond("GET", "v1/deploy/servers", R"({"servers":[]})");
    // The route is registered in escaped form because the client sends the id "u 1" as the single
    // segment u%201.
    cloud.respond("GET", "v1/billing/subscriptions/u%201", TestHttpServer::json(404, R"({"error":"not_found"})"));
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    // An empty plans array decodes to an empty vector rather than to an error.
    EXPECT_TRUE(await(client.plans({})).empty());
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/plans"});
    EXPECT_TRUE(await(client.servers({})).empty());
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/deploy/servers"});

    // failure gives an empty result unless the call failed with that error type, so ASSERT_TRUE
    // guards the dereference below.
    const auto missing = failure<CloudAPIError>(client.subscription(QStringLiteral("u 1"), {}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->httpStatusCode(), 404);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/billing/subscriptions/u%201"});

    // No answer is registered for catalog or cabinet, so these checks assert only that the call
    // throws and which target it went to, not which error it raised.
    EXPECT_ANY_THROW(await(client.catalog(QStringLiteral("u1"), {})));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/catalog/u1"});
    EXPECT_ANY_THROW(await(client.cabinet(QStringLiteral("u1"), {})));
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/cabinet/u1"});

    // An answer that lacks the plans member fails as a json::DecodingError instead of passing for
    // an empty list.
    cloud.respond("GET", "v1/plans", R"({"items":[]})");
    EXPECT_TRUE(failure<json::DecodingError>(client.plans({})));
}

// ---- relay and share links ------------------------------------------------------------------

TEST(CloudAPIRelay, DataCallsCarryTheRelayTokenAndNeverTheBearer)
{
    // Relay data calls (pull, push, status) authenticate with x-relay-token alone.
    TestCloudServer cloud;
    cloud.respond("GET", "v1/relay/pull",
                  R"({"sessionId":"s1","cursor":4,"items":[{"id":"i1","seq":4,"dir":"input","body":"{}","createdAt":1.5}]})");
    cloud.respond("POST", "v1/relay/push", R"({"id":"p1","seq":5,"dir":"result","createdAt":2})");
    cloud.respond("GET", "v1/relay/status", R"({"online":true,"lastSeen":3,"sessionId":"s1"})");
    // The client does hold a bearer, whose text names what must not happen: the data calls below
    // never send it.
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("bearer-never-sent"));

    // The cursor argument becomes the cursor query item, here ?cursor=0, and the item's fractional
    // createdAt must decode as well.
    const RelayPullResult pulled = await(client.relayPull(QStringLiteral("desk-1"), 0, {}));
    EXPECT_EQ(pulled.cursor, 4);
    ASSERT_EQ(pulled.items.size(), 1u);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/relay/pull?cursor=0"});
    EXPECT_EQ(cloud.lastRequest().header("x-relay-token"), QByteArray("desk-1"));
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));

    // The message is JSON text that contains an escaped quote, so the push body has to carry it as
    // a string with that escape intact.
    const QString message = QStringLiteral(R"({"type":"message.updated","properties":{"id":"m\"1"}})");
    await(client.relayPush(QStringLiteral("desk-1"), QStringLiteral("result"), message, {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/relay/push", true});
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));
    const QJsonObject pushed = cloud.lastJsonBody();
    // The push body holds exactly body and dir and no token or session member; the expected list
    // is alphabetical.
    EXPECT_EQ(keysOf(pushed), (QStringList{"body", "dir"}));
    ASSERT_TRUE(pushed.value("body").isString()); // the message travels as text, not as an object
    EXPECT_EQ(pushed.value("body").toString(), message);

    // An empty relay token is still sent, empty.
    EXPECT_TRUE(await(client.relayStatus(QString(""), {})).online);
    // An empty relay token still produces the header, present but empty; an absent bearer, by
    // contrast, sends no authorization at all.
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/relay/status"});
    EXPECT_TRUE(cloud.lastRequest().hasHeader("x-relay-token"));
    EXPECT_EQ(cloud.lastRequest().header("x-relay-token"), QByteArray());
    EXPECT_FALSE(cloud.lastRequest().hasHeader("authorization"));

    // fail makes the pull answer 401 with the given error code, so the call fails as a
    // CloudAPIError.
    cloud.fail("GET", "v1/relay/pull", 401, "relay_token_invalid");
    // A negative cursor is sent exactly as given, -3, with no clamping, as the target check shows.
    const auto refused = failure<CloudAPIError>(client.relayPull(QStringLiteral("old"), -3, {}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->httpStatusCode(), 401);
    EXPECT_EQ(cloud.lastRequest().target, QByteArray("/api/v1/relay/pull?cursor=-3"));
}

// Relay control calls (register, discover, connect, open, attach) use the bearer like every other
// endpoint, never the relay token.
TEST(CloudAPIRelay, ControlCallsGoThroughThePipelineWithTheBearer)
{
    TestCloudServer cloud;
    cloud.respond("POST", "v1/relay/register", R"({"sessionId":"s1"})");
    cloud.respond("GET", "v1/relay/discover", R"({"devices":[{"sessionId":"s1","deviceName":"Mac","online":true,"lastSeen":1}]})");
    cloud.respond("POST", "v1/relay/connect", R"({"remoteToken":"r","sessionId":"s1"})");
    cloud.respond("POST", "v1/relay/open", R"({"code":"c","desktopToken":"d","expiresAt":9,"url":"https://x"})");
    cloud.respond("POST", "v1/relay/attach", R"({"remoteToken":"r","sessionId":"s1"})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    // The two nullopt arguments leave their members out, so only sessionId and deviceName go out.
    const RelayRegisterResult registered =
        await(client.relayRegister(QStringLiteral("s1"), std::nullopt, QStringLiteral("Mac"), std::nullopt, {}));
    // The register answer carries no desktopToken, so that optional stays empty.
    EXPECT_FALSE(registered.desktopToken);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/relay/register", true});
    EXPECT_EQ(cloud.lastRequest().header("authorization"), QByteArray("Bearer at"));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"sessionId", "s1"}, {"deviceName", "Mac"}}));

    await(client.relayRegister(QStringLiteral("s1"), QStringLiteral("Fix"), QStringLiteral("Mac"), QStringLiteral("site"), {}));
    // With both optional arguments given, four members go out; the expected list is alphabetical.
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

    // An empty object has no devices member, so discovery fails to decode instead of returning an
    // empty list.
    cloud.respond("GET", "v1/relay/discover", R"({})");
    EXPECT_TRUE(failure<json::DecodingError>(client.relayDiscover({})));
}

TEST(CloudAPIRelay, ShareLinks)
{
    TestCloudServer cloud;
    // The route is registered with s%2F1 because the session id "s/1" must be sent as one escaped
    // segment.
    cloud.respond("POST", "v1/sync/sessions/s%2F1/share",
                  R"({"token":"sh","url":"https://x/s","expiresAt":10,"role":"viewer","sessionId":"s/1"})");
    cloud.respond("POST", "v1/sync/share/join", R"({"sessionId":"s1","role":"viewer"})");
    cloud.respond("DELETE", "v1/sync/sessions/s1/share/m1", R"({"ok":false})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    // The join sends only the token, and createSessionShare sends only the role, because the
    // session id travels in the path.
    EXPECT_EQ(await(client.createSessionShare(QStringLiteral("s/1"), QStringLiteral("viewer"), {})).role, "viewer");
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/sync/sessions/s%2F1/share", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"role", "viewer"}}));

    await(client.joinShare(QStringLiteral("sh"), {}));
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"token", "sh"}}));

    // "ok": false still decodes as an answer, not a thrown error, so it is up to the caller to
    // check ok.
    EXPECT_FALSE(await(client.revokeShareMember(QStringLiteral("s1"), QStringLiteral("m1"), {})).ok);
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/sync/sessions/s1/share/m1"});
}

// ---- provider keys and spend ----------------------------------------------------------------

TEST(CloudAPIProviderKeys, RequestsAndAnswers)
{
    TestCloudServer cloud;
    // Members the record does not know, such as extra and more, are ignored when decoding rather
    // than rejected.
    cloud.respond("GET", "v1/provider-keys/u1",
                  R"({"providers":[{"provider":"z-ai","displayName":"GLM","hasOverride":true,"optional":false,)"
                  R"("subscriptionMetered":true,"costUnit":"token","unitPriceUsd":0.5,"extra":1}],"enabled":true,"more":2})");
    cloud.respond("GET", "v1/provider-keys/u1/reveal",
                  R"({"providers":[{"provider":"exa","key":"k1"},{"provider":"exa","key":"k2"}]})");
    // The client returns this answer, "ok": false included, as a value.
    cloud.respond("PUT", "v1/provider-keys/u1/z-ai", R"({"ok":false,"userId":"u1","provider":"z-ai","hasOverride":true})");
    // The provider "a/b" reaches this route only because it is sent as the escaped segment a%2Fb.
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
    // The raw body shows that an empty key still goes out, as the only member, and as an empty
    // string.
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"key":""})"));
    await(client.setProviderKey(QStringLiteral("u1"), QStringLiteral("a/b"), QStringLiteral("sk-1"), {}));
    EXPECT_EQ(cloud.lastRequest().target, QByteArray("/api/v1/provider-keys/u1/a%2Fb"));
    // The secret key never appears in the target, even though the provider segment in the path is
    // escaped.
    EXPECT_FALSE(cloud.lastRequest().target.contains("sk-1"));

    EXPECT_FALSE(await(client.clearProviderKey(QStringLiteral("u1"), QStringLiteral("z-ai"), {})).hasOverride);
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/provider-keys/u1/z-ai"});

    const ProviderSpendResponse spend = await(client.providerSpend(QStringLiteral("u1"), {}));
    ASSERT_EQ(spend.recent.size(), 1u);
    EXPECT_EQ(spend.summary[0].requestCount, 3);
    // occurredAt is parsed from its ISO string with the Z suffix as UTC; the expected number is
    // that instant in milliseconds since the epoch.
    EXPECT_EQ(spend.recent[0].occurredAt.toMSecsSinceEpoch(), 1777629600000);
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/provider-spend/u1"});
}

// A single bad member anywhere fails the whole answer with json::DecodingError instead of skipping
// that record or using a default.
TEST(CloudAPIProviderKeys, AnswersThatBreakTheirRecordFailWhole)
{
    TestCloudServer cloud;
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));
    // This answer lacks enabled, so providerKeyState fails rather than treating enabled as false.
    cloud.respond("GET", "v1/provider-keys/u1", R"({"providers":[]})");
    EXPECT_TRUE(failure<json::DecodingError>(client.providerKeyState(QStringLiteral("u1"), {})));
    // Here occurredAt is a number instead of an ISO string, which is enough to reject the whole
    // spend answer.
    cloud.respond("GET", "v1/provider-spend/u1",
                  R"({"summary":[],"recent":[{"userId":"u1","provider":"z-ai","keySource":"user","costUnit":"token",)"
                  R"("unitCount":1,"costUsd":0.1,"occurredAt":1777629600}]})");
    EXPECT_TRUE(failure<json::DecodingError>(client.providerSpend(QStringLiteral("u1"), {})));
    // A null key is not accepted as an empty string.
    cloud.respond("GET", "v1/provider-keys/u1/reveal", R"({"providers":[{"provider":"z-ai","key":null}]})");
    const auto error = failure<json::DecodingError>(client.revealProviderKeys(QStringLiteral("u1"), {}));
    ASSERT_TRUE(error);
    // path() locates the failing member, starting at $ for the root and indexing into arrays.
    EXPECT_EQ(error->path(), QStringLiteral("$.providers[0].key"));
}

} // namespace cloud_api_client_endpoint_tests
