// The cloud request pipeline over real HTTP: URL joining, query items, headers, status mapping,
// transport failures, cancellation, concurrency and redirects.

#include "CloudAPITestSupport.h"
#include "Networking/CloudAPIClient.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace cloud_api_client_pipeline_tests {

using cloud_test::await;
using cloud_test::failure;

namespace {

// Runs CloudAPIClient calls over real HTTP against a TestCloudServer and checks the request
// pipeline every endpoint shares, not any one endpoint's fields. Covered are the joining of base
// URL and relative path, optional query items, the accept, authorization and relay headers, and
// which statuses count as success. So are the mapping of error bodies to CloudAPIError, transport
// failures and idle time-outs, cancellation, requests outliving their client, redirects, tokens
// that would break a header, non-repeated changing requests, cut exports, and plain http off the
// loopback. Most calls are awaited one at a time; cloud_test::start keeps a call in flight while
// the test pumps the Qt event loop.
constexpr auto kHealth = R"({"ok":true,"service":"quelt-cloud","phases":["auth"]})";
// Decodes to an empty providers list, so reveal succeeds whatever id is in the path.
constexpr auto kNoKeys = R"({"providers":[]})";

// The default bearer "access-1" makes authorization present unless a test passes nullopt.
CloudAPIClient clientFor(const QUrl& base, std::optional<QString> token = QStringLiteral("access-1"))
{
    return CloudAPIClient(base, std::move(token));
}

} // namespace

TEST(CloudAPIPipeline, PathIsJoinedToTheBasePathWithOneSlash)
{
    struct Case {
        const char* name;
        QByteArray basePath;
        bool trailingSlash;
        QByteArray expectedTarget;
    };
    // The base path and the relative path are joined by exactly one slash whether or not the base
    // URL ends in one. For example, /api without a slash plus v1/plans must give /api/v1/plans,
    // not the /v1/plans that plain RFC 3986 resolution would produce.
    const Case cases[] = {
        {"base path with slash", "/api/", true, "/api/v1/plans"},
        {"base path without slash", "/api/", false, "/api/v1/plans"},
        {"nested base path", "/edge/cloud/", false, "/edge/cloud/v1/plans"},
        {"root base with slash", "/", true, "/v1/plans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is mounted under the case's base path, and baseUrl(bool) picks whether the
        // URL handed to the client ends in a slash.
        TestCloudServer cloud(c.basePath);
        cloud.respond("GET", "v1/plans", R"({"plans":[]})");
        EXPECT_TRUE(await(clientFor(cloud.baseUrl(c.trailingSlash)).plans({})).empty());
        // Exactly one request shows that the join needed no retry or redirect to reach the route.
        ASSERT_EQ(cloud.requests().size(), 1);
        EXPECT_EQ(cloud.lastRequest().target, c.expectedTarget);
    }

    // A base URL with no path at all.
    TestCloudServer cloud("/");
    cloud.respond("GET", "health", kHealth);
    // originUrl carries only scheme, host and port; clearing the path tests a base with no path at
    // all, where health goes to /health.
    QUrl bare = cloud.originUrl();
    bare.setPath(QString());
    await(clientFor(bare).health({}));
    EXPECT_EQ(cloud.lastRequest().target, QByteArray("/health"));
}

TEST(CloudAPIPipeline, QueryItemsAreSentOnlyWhenGivenAndInOrder)
{
    TestCloudServer cloud;
    // Every request gets the same usage summary, so only the target varies from case to case.
    cloud.setFallback([](const TestHttpServer::Request&) {
        return TestHttpServer::json(200, R"({"summary":{"userId":"u1","totalInputTokens":1,"totalOutputTokens":2,)"
                                         R"("totalRequests":3,"totalTokens":3}})");
    });
    const CloudAPIClient client = clientFor(cloud.baseUrl());
    struct Case {
        std::optional<BillingTier> tier;
        std::optional<qint64> budget;
        QByteArray expectedTarget;
    };
    // Query items appear only when given, tier before monthlyBudgetTokens. Zero and negative
    // budgets count as given and are still sent, and BillingTier::pro goes out as "pro".
    const Case cases[] = {
        {std::nullopt, std::nullopt, "/api/v1/usage/u1"},
        {BillingTier::pro, 800, "/api/v1/usage/u1?tier=pro&monthlyBudgetTokens=800"},
        {std::nullopt, 0, "/api/v1/usage/u1?monthlyBudgetTokens=0"},
        {std::nullopt, -5, "/api/v1/usage/u1?monthlyBudgetTokens=-5"},
        {BillingTier::team, std::nullopt, "/api/v1/usage/u1?tier=team"},
    };
    for (const auto& c : cases) {
        const UsageEnvelope usage = await(client.usage(QStringLiteral("u1"), c.tier, c.budget, {}));
        EXPECT_EQ(usage.summary.userId, QStringLiteral("u1"));
        EXPECT_EQ(cloud.lastRequest().target, c.expectedTarget);
    }
}

TEST(CloudAPIPipeline, BearerTokenOnlyWhenPresentAndNoContentTypeWithoutBody)
{
    struct Case {
        const char* name;
        std::optional<QString> token;
        bool expectAuthorization;
        QByteArray expectedAuthorization; // as the server reads it (trailing blanks are not significant in HTTP)
    };
    // An empty token still counts as given: the client sends "Bearer " and the server, which trims
    // trailing blanks, reads "Bearer". Only nullopt leaves the header out.
    const Case cases[] = {
        {"no token", std::nullopt, false, {}},
        {"empty token", QString(""), true, "Bearer"},
        {"token", QStringLiteral("tok-123"), true, "Bearer tok-123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCloudServer cloud;
        cloud.respond("GET", "health", kHealth);
        const CloudHealthResponse health = await(clientFor(cloud.baseUrl(), c.token).health({}));
        EXPECT_TRUE(health.ok);
        const auto request = cloud.lastRequest();
        EXPECT_EQ(request.method, QByteArray("GET"));
        // Every JSON call asks for application/json; a GET with no body must send neither
        // content-type nor a relay token.
        EXPECT_EQ(request.header("accept"), QByteArray("application/json"));
        EXPECT_EQ(request.hasHeader("authorization"), c.expectAuthorization);
        EXPECT_EQ(request.header("authorization"), c.expectedAuthorization);
        EXPECT_FALSE(request.hasHeader("content-type"));
        EXPECT_FALSE(request.hasHeader("x-relay-token"));
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST(CloudAPIPipeline, SuccessIsExactlyTwoHundredToTwoNinetyNine)
{
    TestCloudServer cloud;
    const CloudAPIClient client = clientFor(cloud.baseUrl());
    for (int status : {200, 204, 299}) {
        // 204 comes with an empty body, which the export accepts because it decodes nothing.
        cloud.respond("GET", "v1/me/export", TestHttpServer::text(status, status == 204 ? "" : "zip", "application/zip"));
        EXPECT_NO_THROW(await(client.exportMyData({}))) << status;
    }
    // 300 and 304 are failures too, since redirects and not-modified are not success, and an empty
    // body gives an empty QString as the error's body text.
    for (int status : {300, 304, 400, 404, 500}) {
        cloud.respond("GET", "v1/me/export", TestHttpServer::text(status, "", "text/plain"));
        const auto error = failure<CloudAPIError>(client.exportMyData({}));
        ASSERT_TRUE(error) << status;
        EXPECT_EQ(*error, CloudAPIError::httpStatus(status, QString())) << status;
    }
}

TEST(CloudAPIPipeline, ErrorAnswersMapToCloudErrorsEndToEnd)
{
    const QByteArray html = "<html>\n<head><title>502 Bad Gateway</title></head>\n<body>nginx</body>\n</html>\n";
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QByteArray contentType;
        QString expectedBody;
        QString expectedDescription;
        std::optional<QString> expectedCode;
    };
    // A 401 gets a fixed sign-in message. A string error member becomes the server code and the
    // description's tail, except an empty one, which still becomes the code but adds no tail. An
    // error member that is not a string, or a body that is not JSON, puts the body text in the
    // description, with HTML tags dropped and whitespace collapsed. Invalid UTF-8 leaves an empty
    // body text and no code, and a blank body adds nothing to the description.
    const Case cases[] = {
        {"401 with a code", 401, R"({"error":"invalid_credentials"})", "application/json",
         QStringLiteral(R"({"error":"invalid_credentials"})"), QStringLiteral("Cloud session is not authorized. Sign in again."),
         QStringLiteral("invalid_credentials")},
        {"422 with an empty code", 422, R"({"error":""})", "application/json", QStringLiteral(R"({"error":""})"),
         QStringLiteral("Cloud API request failed with status 422."), QString("")},
        {"502 with an HTML page", 502, html, "text/html", QString::fromUtf8(html),
         QStringLiteral("Cloud API request failed with status 502: 502 Bad Gateway nginx"), std::nullopt},
        {"400 with a numeric error", 400, R"({"error":42})", "application/json", QStringLiteral(R"({"error":42})"),
         QStringLiteral(R"(Cloud API request failed with status 400: {"error":42})"), std::nullopt},
        {"409 with further members", 409, R"({"error":"weak_password","min":12})", "application/json",
         QStringLiteral(R"({"error":"weak_password","min":12})"),
         QStringLiteral("Cloud API request failed with status 409: weak_password"), QStringLiteral("weak_password")},
        {"500 with invalid UTF-8", 500, QByteArray("{\"error\":\"\xC3\x28\"}"), "application/json", QString(),
         QStringLiteral("Cloud API request failed with status 500."), std::nullopt},
        {"503 with blanks", 503, " \n", "text/plain", QStringLiteral(" \n"),
         QStringLiteral("Cloud API request failed with status 503."), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCloudServer cloud;
        // The content type is set per case, so HTML and plain-text error bodies go out as real
        // servers send them.
        cloud.respond("GET", "v1/auth/profile", TestHttpServer::text(c.status, c.body, c.contentType));
        const auto error = failure<CloudAPIError>(clientFor(cloud.baseUrl()).profile({}));
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, CloudAPIError::httpStatus(c.status, c.expectedBody));
        EXPECT_EQ(error->description(), c.expectedDescription);
        EXPECT_EQ(error->serverErrorCode(), c.expectedCode);
    }
}

TEST(CloudAPIPipeline, EmptySuccessBodyFailsOnlyWhereItMustDecode)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/auth/profile", TestHttpServer::text(200, "", "application/json"));
    cloud.respond("GET", "v1/me/export", TestHttpServer::text(200, "", "application/zip"));
    const CloudAPIClient client = clientFor(cloud.baseUrl());
    // profile has to decode its answer, so an empty 200 fails, while the export returns empty
    // bytes for the same answer.
    EXPECT_TRUE(failure<json::DecodingError>(client.profile({})));
    EXPECT_TRUE(await(client.exportMyData({})).isEmpty());
}

TEST(CloudAPIPipeline, TransportFailuresAreTransportErrors)
{
    TestCloudServer cloud;
    // drop makes the server close the connection without answering, which has to surface as a
    // TransportError that is not a time-out.
    cloud.drop("GET", "health");
    const auto cut = failure<CloudAPIClient::TransportError>(clientFor(cloud.baseUrl()).health({}));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->isTimeout());
    EXPECT_FALSE(cut->description().isEmpty());

    // Nothing listens on port 1 of the loopback address. (A port released by this test could be
    // taken by a test running in parallel.)
    const QUrl closed(QStringLiteral("http://127.0.0.1:1/api/"));
    const auto refused = failure<CloudAPIClient::TransportError>(clientFor(closed).health({}));
    ASSERT_TRUE(refused);
    // The QNetworkReply error code is kept on the TransportError, so callers can tell a refused
    // connection apart from other failures.
    EXPECT_EQ(refused->code(), QNetworkReply::ConnectionRefusedError);
}

TEST(CloudAPIPipeline, IdleTimeOutFailsAsTimeout)
{
    TestCloudServer cloud;
    cloud.hang("GET", "health");
    // The server never answers, so only the short idle time-out the client is given here can end
    // the call, and it ends as a time-out with a fixed description.
    const auto error = failure<CloudAPIClient::TransportError>(clientFor(cloud.baseUrl()).withIdleTimeout(200).health({}));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isTimeout());
    EXPECT_EQ(error->description(), QStringLiteral("The request timed out."));
    // The abandoned connection is closed, not left to the network thread's teardown.
    EXPECT_TRUE(cloud.waitForAllClosed());
    // withIdleTimeout returns a client with the same base URL; only the time-out differs.
    EXPECT_EQ(CloudAPIClient(cloud.baseUrl()).withIdleTimeout(5).baseURL(), cloud.baseUrl());
}

TEST(CloudAPIPipeline, AnAnswerCutShortFailsInsteadOfPassingForTheWholeBody)
{
    // 200 and the start of an archive, then the connection is lost, or goes silent past the idle
    // time-out: the part that arrived must not come back as the archive.
    struct Case {
        const char* name;
        bool cut;
        bool expectTimeout;
    };
    // In one case the connection is cut under a long time-out, so only the drop can end the call.
    // In the other the connection stays silent under a short time-out, so only the time-out can.
    const Case cases[] = {{"connection lost", true, false}, {"silent past the time-out", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCloudServer cloud;
        TestHttpServer::Response partial;
        partial.headers = {{"Content-Type", "application/zip"}};
        // The headers and the first chunk are sent, then the connection is held open with the body
        // unfinished.
        partial.streamed = true;
        partial.chunks = {{0, QByteArray("PK\x03\x04 first half", 15)}};
        partial.keepOpen = true;
        cloud.respond("GET", "v1/me/export", partial);

        // cloud_test::start begins the call without awaiting it, so the test can act on the stream
        // while the call is in flight.
        auto outcome = cloud_test::start(clientFor(cloud.baseUrl()).withIdleTimeout(c.cut ? 10'000 : 300).exportMyData({}));
        // Waits until the partial body is on its way before cutting the stream or letting it fall
        // silent.
        ASSERT_TRUE(cloud.http().waitForStreams(1));
        if (c.cut)
            cloud.http().dropStreams();
        QElapsedTimer timer;
        timer.start();
        // The event loop is pumped for up to ten seconds, since the call completes only through
        // Qt's network events.
        while (!outcome->finished && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(outcome->finished);
        EXPECT_FALSE(outcome->value);
        ASSERT_TRUE(outcome->error);
        try {
            std::rethrow_exception(outcome->error);
        } catch (const CloudAPIClient::TransportError& error) {
            EXPECT_EQ(error.isTimeout(), c.expectTimeout);
        } catch (...) {
            ADD_FAILURE() << "not a transport error";
        }
        // Delivers pending deleteLater calls, so objects scheduled for deletion in this case are
        // gone before the next server is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(CloudAPIPipeline, UnusableBaseURLsAreInvalidURLWithThePathText)
{
    TestCloudServer cloud;
    // An empty URL, text that is not a URL, a file URL and a bare relative path all fail the same
    // way: invalidURL carrying the relative path the call would have used.
    for (const QString& base : {QString(), QStringLiteral("not a url"), QStringLiteral("file:///tmp/cloud/"),
                                QStringLiteral("/relative/only")}) {
        SCOPED_TRACE(base.toStdString());
        const auto error = failure<CloudAPIError>(CloudAPIClient(QUrl(base)).plans({}));
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, CloudAPIError::invalidURL(QStringLiteral("v1/plans")));
    }
}

TEST(CloudAPIPipeline, IdsBecomeExactlyOneEscapedSegment)
{
    TestCloudServer cloud;
    cloud.setFallback([](const TestHttpServer::Request&) { return TestHttpServer::json(200, kNoKeys); });
    const CloudAPIClient client = clientFor(cloud.baseUrl());
    struct Case {
        QString id;
        QByteArray expectedTarget;
    };
    // Slashes, query and fragment characters, spaces, percent signs and non-ASCII text (as UTF-8
    // bytes) are all escaped, so each id stays a single segment. "../me" cannot climb because its
    // slash is escaped, and "..." is not a dot segment, so it goes out as is.
    const Case cases[] = {
        {QStringLiteral("../me"), "/api/v1/provider-keys/..%2Fme/reveal"},
        {QStringLiteral("a/b"), "/api/v1/provider-keys/a%2Fb/reveal"},
        {QStringLiteral("q?x=1#frag"), "/api/v1/provider-keys/q%3Fx%3D1%23frag/reveal"},
        {QStringLiteral("with space%"), "/api/v1/provider-keys/with%20space%25/reveal"},
        {QStringLiteral("Юзер"), "/api/v1/provider-keys/%D0%AE%D0%B7%D0%B5%D1%80/reveal"},
        {QStringLiteral("...") , "/api/v1/provider-keys/.../reveal"},
    };
    for (const auto& c : cases) {
        // Clearing the record makes requests().size() count only this case's call.
        cloud.clearRequests();
        await(client.revealProviderKeys(c.id, {}));
        ASSERT_EQ(cloud.requests().size(), 1);
        EXPECT_EQ(cloud.lastRequest().target, c.expectedTarget);
        // An empty raw query shows that the ? and # inside an id did not start a query or a
        // fragment.
        EXPECT_TRUE(cloud.lastRequest().rawQuery.isEmpty());
    }

    // Ids that would merge or climb segments are refused before anything is sent.
    cloud.clearRequests();
    // An empty id would produce two adjacent slashes, and "." or ".." are dot segments; each fails
    // as invalidURL with the unescaped relative path, before anything is sent.
    const auto empty = failure<CloudAPIError>(client.revealProviderKeys(QString(), {}));
    const auto dot = failure<CloudAPIError>(client.revealProviderKeys(QStringLiteral("."), {}));
    const auto dotdot = failure<CloudAPIError>(client.clearProviderKey(QStringLiteral("u1"), QStringLiteral(".."), {}));
    ASSERT_TRUE(empty && dot && dotdot);
    EXPECT_EQ(*empty, CloudAPIError::invalidURL(QStringLiteral("v1/provider-keys//reveal")));
    EXPECT_EQ(*dot, CloudAPIError::invalidURL(QStringLiteral("v1/provider-keys/./reveal")));
    EXPECT_EQ(*dotdot, CloudAPIError::invalidURL(QStringLiteral("v1/provider-keys/u1/..")));
    EXPECT_TRUE(cloud.requests().isEmpty());
}

TEST(CloudAPIPipeline, CancellationAbortsTheRequestAndDeliversNothing)
{
    TestCloudServer cloud;
    cloud.hang("GET", "v1/auth/profile");
    CancellationToken token;
    // The server hangs on this route, so only the cancellation can end the call.
    auto outcome = cloud_test::start(clientFor(cloud.baseUrl()).profile(token));
    // Waiting until the server has the request makes the cancel abort a request already sent, not
    // one still pending.
    ASSERT_TRUE(cloud.waitForRequests(1));
    EXPECT_FALSE(outcome->finished);
    token.cancel();
    // The cancel must close the server-side connection, and the outcome must finish with
    // CancellationError and no value.
    EXPECT_TRUE(cloud.waitForAllClosed());
    ASSERT_TRUE(outcome->finished);
    EXPECT_FALSE(outcome->value);
    ASSERT_TRUE(outcome->error);
    EXPECT_THROW(std::rethrow_exception(outcome->error), CancellationError);
}

TEST(CloudAPIPipeline, AlreadyCancelledTokenSendsNothing)
{
    TestCloudServer cloud;
    CancellationToken token;
    token.cancel();
    // A token cancelled beforehand fails the call at once with CancellationError, and no request
    // is made.
    EXPECT_TRUE(failure<CancellationError>(clientFor(cloud.baseUrl()).health(token)));
    EXPECT_TRUE(cloud.requests().isEmpty());
}

TEST(CloudAPIPipeline, SevenConcurrentRequestsOnAShortLivedClientComplete)
{
    TestCloudServer cloud;
    // delay answers after the given wait, so the seven replies come back in an order that differs
    // from the order sent.
    cloud.delay("GET", "health", kHealth, 30);
    cloud.delay("GET", "v1/plans", R"({"plans":[]})", 20);
    cloud.delay("GET", "v1/deploy/servers", R"({"servers":[]})", 10);
    cloud.delay("GET", "v1/provider-keys/u1/reveal", R"({"providers":[{"provider":"z-ai","key":"k"}]})", 25);
    cloud.delay("GET", "v1/relay/discover", R"({"devices":[]})", 5);
    cloud.delay("GET", "v1/sync/sessions", R"({"sessions":[]})", 15);
    cloud.delay("GET", "v1/code-workspaces", R"([])", 35);

    std::shared_ptr<cloud_test::Outcome<CloudHealthResponse>> health;
    std::shared_ptr<cloud_test::Outcome<std::vector<PlanDefinition>>> plans;
    std::shared_ptr<cloud_test::Outcome<std::vector<DeploymentTarget>>> servers;
    std::shared_ptr<cloud_test::Outcome<ProviderKeyRevealResponse>> keys;
    std::shared_ptr<cloud_test::Outcome<RelayDiscoverResponse>> devices;
    std::shared_ptr<cloud_test::Outcome<SyncSessionsResponse>> sessions;
    std::shared_ptr<cloud_test::Outcome<std::vector<CloudCodeWorkspace>>> workspaces;
    {
        // The client is gone before any answer arrives.
        const CloudAPIClient client = clientFor(cloud.baseUrl());
        health = cloud_test::start(client.health({}));
        plans = cloud_test::start(client.plans({}));
        servers = cloud_test::start(client.servers({}));
        keys = cloud_test::start(client.revealProviderKeys(QStringLiteral("u1"), {}));
        devices = cloud_test::start(client.relayDiscover({}));
        sessions = cloud_test::start(client.pullSessions(std::nullopt, {}));
        // A temporary client with its own token "t" is destroyed at the end of this statement,
        // while its reply is still outstanding.
        workspaces = cloud_test::start(CloudAPIClient(cloud.baseUrl(), QStringLiteral("t")).codeWorkspaces({}));
    }
    // All seven requests have to reach the server after both clients are gone, and then every one
    // must still complete with its decoded value.
    ASSERT_TRUE(cloud.waitForRequests(7));
    QElapsedTimer timer;
    timer.start();
    auto allDone = [&] {
        return health->finished && plans->finished && servers->finished && keys->finished && devices->finished
            && sessions->finished && workspaces->finished;
    };
    while (!allDone() && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(allDone());
    EXPECT_TRUE(health->value && health->value->ok);
    EXPECT_TRUE(plans->value && plans->value->empty());
    EXPECT_TRUE(servers->value && servers->value->empty());
    ASSERT_TRUE(keys->value);
    EXPECT_EQ(keys->value->providers.size(), 1u);
    EXPECT_TRUE(devices->value && devices->value->devices.empty());
    EXPECT_TRUE(sessions->value && sessions->value->sessions.empty());
    EXPECT_TRUE(workspaces->value && workspaces->value->empty());
    // Every request, the temporary client's included, carried a bearer.
    for (const auto& request : cloud.requests())
        EXPECT_EQ(request.header("authorization").left(7), QByteArray("Bearer "));
}

TEST(CloudAPIPipeline, RedirectsToAnotherOriginNeverCarryTokens)
{
    TestCloudServer cloud;
    TestCloudServer elsewhere; // same host, another port: another origin
    elsewhere.respond("GET", "health", kHealth);
    elsewhere.respond("GET", "v1/relay/status", R"({"online":true,"lastSeen":1,"sessionId":"s"})");
    // The targets resolve against the other server's base, giving absolute URLs on another port
    // and so another origin.
    const QByteArray foreignHealth = elsewhere.baseUrl().resolved(QUrl(QStringLiteral("health"))).toEncoded();
    const QByteArray foreignStatus = elsewhere.baseUrl().resolved(QUrl(QStringLiteral("v1/relay/status"))).toEncoded();
    cloud.redirect("GET", "health", foreignHealth);
    // The health redirect uses the default status, which the check below expects to be 302; the
    // relay one uses 307.
    cloud.redirect("GET", "v1/relay/status", foreignStatus, 307);

    const CloudAPIClient client = clientFor(cloud.baseUrl(), QStringLiteral("secret-bearer"));
    const auto bearer = failure<CloudAPIError>(client.health({}));
    const auto relay = failure<CloudAPIError>(client.relayStatus(QStringLiteral("secret-relay"), {}));
    // The redirect is not followed: it reaches the caller as the status it is.
    ASSERT_TRUE(bearer && relay);
    EXPECT_EQ(bearer->httpStatusCode(), 302);
    EXPECT_EQ(relay->httpStatusCode(), 307);
    // Only the two original requests reached the first server and none reached the second, so
    // neither the bearer nor the relay token left the origin.
    EXPECT_EQ(cloud.requests().size(), 2);
    for (const auto& request : elsewhere.requests()) {
        EXPECT_FALSE(request.hasHeader("authorization"));
        EXPECT_FALSE(request.hasHeader("x-relay-token"));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(CloudAPIPipeline, RedirectsWithinTheSameOriginAreFollowed)
{
    TestCloudServer cloud;
    // An absolute path on the same server keeps the origin, so the client follows it and sends a
    // second request to the new target.
    cloud.redirect("GET", "health", "/api/health-moved");
    cloud.respond("GET", "health-moved", kHealth);
    EXPECT_TRUE(await(clientFor(cloud.baseUrl()).health({})).ok);
    ASSERT_EQ(cloud.requests().size(), 2);
    EXPECT_EQ(cloud.requests().at(1).target, QByteArray("/api/health-moved"));
}

TEST(CloudAPIPipeline, TokensThatWouldBreakOutOfTheirHeaderAreNeverSent)
{
    TestCloudServer cloud;
    cloud.respond("GET", "health", kHealth);
    cloud.respond("GET", "v1/relay/status", R"({"online":true,"lastSeen":1,"sessionId":"s"})");
    // CR LF, a lone LF, NUL and DEL are each refused as InvalidCredentialError, for the bearer and
    // for the relay token alike. The description never repeats the token text.
    for (const QString& token : {QStringLiteral("abc\r\nX-Injected: 1"), QStringLiteral("abc\ndef"),
                                 QString::fromUtf16(u"a\0b", 3), QStringLiteral("a\x7f")}) {
        const auto bearer = failure<CloudAPIClient::InvalidCredentialError>(clientFor(cloud.baseUrl(), token).health({}));
        ASSERT_TRUE(bearer);
        EXPECT_FALSE(bearer->description().contains(QStringLiteral("abc")));
        EXPECT_TRUE(failure<CloudAPIClient::InvalidCredentialError>(
            clientFor(cloud.baseUrl()).relayStatus(token, {})));
    }
    // No refused token caused any request to be sent.
    EXPECT_TRUE(cloud.requests().isEmpty());

    // A tab or text beyond ASCII is a legal header value.
    EXPECT_TRUE(await(clientFor(cloud.baseUrl(), QStringLiteral("a\tb")).health({})).ok);
    // A tab inside the bearer goes out unchanged in the authorization header.
    EXPECT_EQ(cloud.lastRequest().header("authorization"), QByteArray("Bearer a\tb"));
}

namespace {

// Turns a Task<T> into a Task<> so that calls with different result types fit one std::function
// signature; errors still reach the awaiter through co_await.
template <class T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// A zip archive's shape as far as its end matters: a local entry, then the end record with a
// comment of `comment` bytes.
QByteArray zipArchive(const QByteArray& comment = {})
{
    // The end record is four marker bytes and 16 zero bytes, then the comment length in two bytes
    // (low byte first), then the comment itself. A 21-byte comment gives length bytes 21 and 0,
    // and with no comment the archive is 90 bytes.
    QByteArray end("PK\x05\x06", 4);
    end += QByteArray(16, '\0');
    end += char(comment.size() & 0xFF);
    end += char(comment.size() >> 8);
    return QByteArray("PK\x03\x04", 4) + QByteArray(64, 'z') + end + comment;
}

} // namespace

TEST(CloudAPIPipeline, AChangingRequestLeavesOnceEvenWhenItsConnectionDrops)
{
    // Qt re-sends a request whose connection closed before the answer. A sign-in link would be
    // mailed twice, a relay message or a password change repeated. The cloud keeps connections
    // alive, as a real one does, and drops this one on arrival; each round is a new chance for
    // the resend to race the failure.
    using Call = std::function<QCoro::Task<>(const CloudAPIClient&)>;
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray path;
        Call call;
    };
    // The cases cover a JSON POST, a relay POST, a POST of raw bytes, a PUT, and DELETE with and
    // without a body, so every method that changes state gets checked.
    const Case cases[] = {
        {"POST with a JSON body", "POST", "v1/auth/magic-link/start",
         [](const CloudAPIClient& c) {
             return discard(c.startMagicLink(QStringLiteral("a@b.c"), std::nullopt, std::nullopt, {}));
         }},
        {"POST on the relay", "POST", "v1/relay/push",
         [](const CloudAPIClient& c) {
             return discard(c.relayPush(QStringLiteral("relay-1"), QStringLiteral("up"), QStringLiteral("hi"), {}));
         }},
        {"POST of raw bytes", "POST", "v1/code-workspaces/w1/upload-zip",
         [](const CloudAPIClient& c) { return discard(c.uploadCodeWorkspaceZip(QStringLiteral("w1"), zipArchive(), {})); }},
        {"PUT", "PUT", "v1/provider-keys/u1/z-ai",
         [](const CloudAPIClient& c) {
             return discard(c.setProviderKey(QStringLiteral("u1"), QStringLiteral("z-ai"), QStringLiteral("k"), {}));
         }},
        {"DELETE with a body", "DELETE", "v1/auth/password",
         [](const CloudAPIClient& c) { return discard(c.removePassword(QStringLiteral("old"), {})); }},
        {"DELETE without a body", "DELETE", "v1/me", [](const CloudAPIClient& c) { return discard(c.deleteMe({})); }},
    };
    constexpr int rounds = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCloudServer cloud;
        // Keep-alive lets each changing request reuse a connection that has already served an
        // answer.
        cloud.setKeepAlive(true);
        cloud.respond("GET", "health", kHealth);
        // Every request to this method and path is dropped with no answer, so each attempt fails.
        cloud.drop(c.method, c.path);
        const CloudAPIClient client = clientFor(cloud.baseUrl());
        for (int round = 0; round < rounds; ++round) {
            // The request goes on a connection that has already served an answer.
            EXPECT_TRUE(await(client.health({})).ok);
            const auto error = failure<CloudAPIClient::TransportError>(c.call(client));
            ASSERT_TRUE(error);
            EXPECT_FALSE(error->isTimeout());
            // requestCount rising by exactly one per round shows the dropped request was not sent
            // again; the failure is a transport error, not a time-out.
            EXPECT_EQ(cloud.requestCount(c.method, c.path), round + 1);
        }
    }
}

TEST(CloudAPIPipeline, ACutExportNeverPassesForTheWholeArchive)
{
    // Qt sometimes finishes a reply cut mid-body as a success. With a declared length the length
    // tells; a chunked body gives no sign, so the archive's own end record must be there. Many
    // at once make the race likely; not one may come back as an archive.
    const QByteArray archive = zipArchive();
    // The declared-length case sends only half of the 90-byte archive.
    TestHttpServer::Response declared = TestHttpServer::text(200, archive, "application/zip");
    declared.cutBodyAt = archive.size() / 2;
    TestHttpServer::Response chunked = TestHttpServer::text(200, {}, "application/zip");
    chunked.streamed = true;
    // Only the first 50 of the 90 bytes are sent, in two chunks, which stops short of the end
    // record at byte 68.
    chunked.chunks = {{0, archive.left(20)}, {0, archive.mid(20, 30)}};
    chunked.cutBeforeLastChunk = true;
    struct Case {
        const char* name;
        TestHttpServer::Response response;
    };
    const Case cases[] = {{"declared length", declared}, {"chunked", chunked}};
    constexpr int rounds = 20;
    // Ten calls in flight over twenty rounds make 200 exports, and every one must fail as a
    // TransportError.
    constexpr int inFlight = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCloudServer cloud;
        cloud.respond("GET", "v1/me/export", c.response);
        const CloudAPIClient client = clientFor(cloud.baseUrl());
        int transportErrors = 0;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::shared_ptr<cloud_test::Outcome<QByteArray>>> outcomes;
            for (int i = 0; i < inFlight; ++i)
                outcomes.push_back(cloud_test::start(client.exportMyData({})));
            QElapsedTimer timer;
            timer.start();
            auto allDone = [&] {
                return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->finished; });
            };
            while (!allDone() && timer.elapsed() < 30'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_TRUE(allDone());
            for (const auto& outcome : outcomes) {
                EXPECT_FALSE(outcome->value);
                try {
                    std::rethrow_exception(outcome->error);
                } catch (const CloudAPIClient::TransportError&) {
                    ++transportErrors;
                } catch (...) {
                }
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Any export that passed, or that failed with another error type, would leave this count
        // below 200.
        EXPECT_EQ(transportErrors, rounds * inFlight);
    }
}

TEST(CloudAPIPipeline, AChunkedExportIsWholeOnlyWhenItEndsWithTheArchiveEndRecord)
{
    const QByteArray plain = zipArchive();
    const QByteArray commented = zipArchive("exported by the cloud");
    struct Case {
        const char* name;
        QByteArray body;
        bool whole;
    };
    // A whole archive ends with its end record and exactly the comment length it declares.
    // Dropping 5 bytes from the 90-byte plain archive, 3 from the commented one, or stopping at 40
    // bytes leaves that record incomplete or missing, and an empty body has none at all.
    const Case cases[] = {
        {"whole archive", plain, true},
        {"whole archive with a comment", commented, true},
        {"cut inside the end record", plain.left(plain.size() - 5), false},
        {"cut inside the comment", commented.left(commented.size() - 3), false},
        {"cut before the end record", plain.left(40), false},
        {"nothing", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCloudServer cloud;
        TestHttpServer::Response response = TestHttpServer::text(200, {}, "application/zip");
        response.streamed = true;
        // The body is split into two chunks at its middle; an empty body sends no chunks at all.
        if (!c.body.isEmpty())
            response.chunks = {{0, c.body.left(c.body.size() / 2)}, {0, c.body.mid(c.body.size() / 2)}};
        cloud.respond("GET", "v1/me/export", response);
        // run awaits the call to completion and returns its outcome by value.
        const auto outcome = cloud_test::run(clientFor(cloud.baseUrl()).exportMyData({}));
        ASSERT_TRUE(outcome.finished);
        if (c.whole) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(*outcome.value, c.body);
        } else {
            EXPECT_FALSE(outcome.value);
            // The failing case is replayed on a new client to check that its error is a
            // TransportError.
            EXPECT_TRUE(failure<CloudAPIClient::TransportError>(clientFor(cloud.baseUrl()).exportMyData({})));
        }
    }
}

TEST(CloudAPIPipeline, PlainHttpIsRefusedOffThisMachine)
{
    // The token, passwords and revealed keys must not cross a network in clear.
    struct Case {
        const char* base;
        bool refused;
    };
    const Case cases[] = {
        {"http://cloud.example.org/api/", true},
        {"http://localhost.example.org/", true},
        {"http://127.0.0.1.example.org/", true},
        {"http://10.0.0.1/", true},
        {"HTTP://Cloud.Example.org/", true},
        {"http://127.0.0.1:1/api/", false},
        {"http://127.0.0.2:1/", false},
        {"http://localhost:1/", false},
        {"http://LocalHost:1/", false},
        {"http://[::1]:1/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // Port 1 has no listener, so an allowed request fails with a transport error instead of an
        // answer.
        const auto outcome = cloud_test::run(clientFor(QUrl(QString::fromLatin1(c.base))).profile({}));
        ASSERT_TRUE(outcome.finished);
        ASSERT_TRUE(outcome.error);
        bool invalidURL = false;
        try {
            std::rethrow_exception(outcome.error);
        } catch (const CloudAPIError& error) {
            // A refusal shows up as invalidURL carrying the relative path; any other error leaves
            // invalidURL false.
            invalidURL = error == CloudAPIError::invalidURL(QStringLiteral("v1/auth/profile"));
        } catch (...) {
        }
        // Off this machine nothing is sent; on it the request goes out (and finds no listener).
        EXPECT_EQ(invalidURL, c.refused);
    }
}

} // namespace cloud_api_client_pipeline_tests
