// The request each deploy, sync and code-workspace endpoint sends (method, path, query, headers,
// body) and what it makes of the answer, against the test cloud.

#include "CloudAPITestSupport.h"
#include "Networking/CloudAPIClient.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace cloud_api_client_deploy_sync_endpoint_tests {

using cloud_test::await;
using cloud_test::expectRequest;
using cloud_test::failure;

namespace {

// This record serves both as the status answer and nested as statusPanel inside the action answer.
constexpr auto kStatusPanel = R"({"entryId":"e1","serverId":"srv","quickStatus":"ok",)"
                              R"("lastDeployAt":"2026-05-01T10:00:00Z","services":[],"logs":[]})";
// updated_at carries a fraction and a +03:00 offset, so the decoding of both can be checked in
// RecordReadsSnakeCaseKeysOnly.
constexpr auto kWorkspace = R"({"id":"w1","user_id":"u1","name":"site","type":"cloud-ephemeral",)"
                            R"("created_at":"2026-05-01T10:00:00Z","updated_at":"2026-05-01T10:00:00.250+03:00",)"
                            R"("proxy_base_url":"https://ws.cloud.test/w1/"})";

} // namespace

// ---- deploys, catalog operations, inference -------------------------------------------------

TEST(CloudAPIDeploy, CatalogOperations)
{
    TestCloudServer cloud;
    // Answers are registered by method and path without the "/api/" prefix that every request
    // target shown here carries.
    cloud.respond("GET", "v1/catalog/u1/entries/e1/status", kStatusPanel);
    cloud.respond("POST", "v1/catalog/u1/entries/e1/actions",
                  QByteArray(R"({"action":"open-logs","deleted":false,"statusPanel":)") + kStatusPanel + "}");
    cloud.respond("DELETE", "v1/catalog/u1/entries/e1", R"({"deleted":true})");
    // The token given here goes out as "Bearer at", as the upload check shows.
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.catalogStatus(QStringLiteral("u1"), QStringLiteral("e1"), {})).entryId, "e1");
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/catalog/u1/entries/e1/status"});

    const CatalogActionResult result =
        await(client.runCatalogAction(QStringLiteral("u1"), QStringLiteral("e1"), CatalogActionKind::openLogs, {}));
    EXPECT_EQ(result.action, CatalogActionKind::openLogs);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/catalog/u1/entries/e1/actions", true});
    // The action kind is sent by its wire name, "open-logs".
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"action":"open-logs"})"));

    // "delete" is an action's name, sent with POST.
    cloud.respond("POST", "v1/catalog/u1/entries/e1/actions", TestHttpServer::json(409, R"({"error":"busy"})"));
    // A 409 answer makes the call fail with CloudAPIError.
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
    // Encoding now succeeds, and the call throws only because no POST answer is registered for
    // that path, so the request can still be inspected.
    EXPECT_ANY_THROW(await(client.createCatalogEntry(QStringLiteral("u1"), entry, {})));
    EXPECT_EQ(cloud.lastRequest().target, QByteArray("/api/v1/catalog/u1/entries"));
    EXPECT_EQ(cloud.lastRequest().header("content-type"), QByteArray("application/json"));
}

TEST(CloudAPIDeploy, ServersRunsPreviewsAndInference)
{
    TestCloudServer cloud;
    // Three answers: "deleted" false, a 404, and a body without a "deleted" key.
    cloud.respond("DELETE", "v1/deploy/servers/srv-1", R"({"deleted":false})");
    cloud.respond("DELETE", "v1/deploy/servers/gone", TestHttpServer::json(404, R"({"error":"not_found"})"));
    cloud.respond("DELETE", "v1/deploy/servers/odd", R"({"removed":true})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    // The result is the answer's "deleted" value, not whether the call succeeded.
    EXPECT_FALSE(await(client.deleteServer(QStringLiteral("srv-1"), {})));
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/deploy/servers/srv-1"});
    const auto gone = failure<CloudAPIError>(client.deleteServer(QStringLiteral("gone"), {}));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->httpStatusCode(), 404);
    // An answer without a "deleted" key fails decoding rather than counting as false.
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
    // A preview run is read with GET by its run id.
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/deploy/previews/run-1"});
}

// ---- session sync ---------------------------------------------------------------------------

TEST(CloudAPISync, PullSessionsSendsTheWholePartOfSinceOrNothing)
{
    TestCloudServer cloud;
    cloud.respond("GET", "v1/sync/sessions", R"({"sessions":[{"id":"s1","title":"One"}]})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));
    // since is cut toward zero: 12.9 gives 12 and -2.5 gives -2. -2^63 fits a signed 64-bit
    // integer and is kept. NaN, both infinities, 2^63 and 1e300 do not fit, so the query is left
    // out entirely.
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
        // The answer is the same each time; only the request target changes between cases.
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
    // The path is registered with an encoded slash, because the session id "s/1" is sent as one
    // percent-encoded segment.
    cloud.respond("POST", "v1/sync/sessions/s%2F1/messages", R"({"accepted":0,"cursor":3})");
    cloud.respond("GET", "v1/sync/sessions/s1/messages", R"({"messages":[],"cursor":7,"hasMore":false})");
    const CloudAPIClient client(cloud.baseUrl(), QStringLiteral("at"));

    EXPECT_EQ(await(client.pushSessions({}, {})).synced, 7);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/sync/sessions", true});
    // An empty list still sends a "sessions" array.
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"sessions":[]})"));

    OCSession session;
    session.id = QStringLiteral("s1");
    session.title = QStringLiteral("Fix the build");
    await(client.pushSessions({session}, {}));
    // Only the session's set fields are written; unset ones are left out of the body.
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"sessions":[{"id":"s1","title":"Fix the build"}]})"));

    const SyncMessagesCountResponse pushed = await(client.pushMessages(QStringLiteral("s/1"), {}, {}));
    // The cursor is read from the answer even though "accepted" is 0.
    EXPECT_EQ(pushed.cursor, 3);
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/sync/sessions/s%2F1/messages", true});
    EXPECT_EQ(cloud.lastRequest().body, QByteArray(R"({"messages":[]})"));

    const SyncMessagesResponse page = await(client.pullMessages(QStringLiteral("s1"), 0, 50, {}));
    EXPECT_EQ(page, (SyncMessagesResponse{{}, 7, false}));
    // cursor and limit travel in the query, in that order.
    expectRequest(cloud.lastRequest(), {"GET", "/api/v1/sync/sessions/s1/messages?cursor=0&limit=50"});

    // The replaced answer lacks hasMore, and decoding it fails, so that key is required.
    cloud.respond("GET", "v1/sync/sessions/s1/messages", R"({"messages":[],"cursor":7})");
    EXPECT_TRUE(failure<json::DecodingError>(client.pullMessages(QStringLiteral("s1"), 7, 50, {})));
    // An empty session id ends in CloudAPIError rather than a page.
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

    // With no git URL, the body holds only name and type, and the type is sent by its wire name.
    await(client.createCodeWorkspace(QStringLiteral("site"), CloudCodeWorkspaceType::cloudPersistent, std::nullopt, {}));
    expectRequest(cloud.lastRequest(), {"POST", "/api/v1/code-workspaces", true});
    EXPECT_EQ(cloud.lastJsonBody(), (QJsonObject{{"name", "site"}, {"type", "cloud-persistent"}}));
    await(client.createCodeWorkspace(QStringLiteral("site"), CloudCodeWorkspaceType::shared,
                                     QStringLiteral("https://git.example/site.git"), {}));
    // A git URL, when given, is sent under the key "gitRepoUrl".
    EXPECT_EQ(cloud.lastJsonBody().value("gitRepoUrl").toString(), QStringLiteral("https://git.example/site.git"));

    await(client.updateCodeWorkspace(QStringLiteral("w1"), std::nullopt, std::nullopt, {}));
    expectRequest(cloud.lastRequest(), {"PUT", "/api/v1/code-workspaces/w1", true});
    // With both optional fields absent, the update still sends an empty JSON object.
    EXPECT_EQ(cloud.lastRequest().body, QByteArray("{}"));

    EXPECT_FALSE(await(client.deleteCodeWorkspace(QStringLiteral("w1"), {})));
    expectRequest(cloud.lastRequest(), {"DELETE", "/api/v1/code-workspaces/w1"});

    // The length is passed explicitly so the zero bytes stay in the array.
    const QByteArray zip("PK\x05\x06\x00\xFF\r\n\x00", 10);
    EXPECT_EQ(await(client.uploadCodeWorkspaceZip(QStringLiteral("w1"), zip, {})).id, QStringLiteral("w1"));
    // The upload sends the raw bytes with a zip content type, while still asking for a JSON answer
    // and carrying the bearer header.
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
    // The bad element is the second one, hence "$[1]": the type is matched case by case,
    // proxy_base_url is required, and a date without a time is refused.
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
        // One bad element fails the whole list, and the error path names both the element and its
        // field.
        const auto error = failure<json::DecodingError>(CloudAPIClient(cloud.baseUrl()).codeWorkspaces({}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->path(), QString::fromLatin1(c.expectedPath));
    }
}

TEST(CloudAPICodeWorkspaces, RecordReadsSnakeCaseKeysOnly)
{
    QByteArray body = kWorkspace;
    // kWorkspace has a single "}", at its end, so these keys are added to the record. The
    // camelCase gitRepoURL is not read, and a null last_active_at gives no date.
    body.replace("}", R"(,"gitRepoURL":"https://git.example/a.git","last_active_at":null,"root_path":"/srv"})");
    const CloudCodeWorkspace workspace = json::decode<CloudCodeWorkspace>(body);
    EXPECT_FALSE(workspace.gitRepoURL);
    EXPECT_FALSE(workspace.lastActiveAt);
    EXPECT_EQ(workspace.rootPath, QStringLiteral("/srv"));
    // 10:00:00.250+03:00 is 07:00:00.250 UTC, which is created_at minus three hours plus 250 ms.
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
    // Hosts come out lowercased, and the port is the URL's own or else the scheme's default, 443
    // or 80. A proxy with no host takes the cloud base's host with port 80. A present token gives
    // "Bearer " plus the token, even when it is empty; an absent token gives an empty header.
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
    // Taken before the loop, so startedAt can be checked to fall inside the test's run.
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
    // With a token, each proxy is refused: another host, the cloud's host over plain http, a host
    // that only begins with the cloud's host, no host, and a local address.
    for (const char* proxy : {"https://elsewhere.example/ws/", "http://cloud.dorvane.is/ws/",
                              "https://cloud.dorvane.is.elsewhere.example/", "/no-host/",
                              "http://127.0.0.1:4096/"}) {
        SCOPED_TRACE(proxy);
        CloudCodeWorkspace workspace;
        workspace.proxyBaseURL = QUrl(QString::fromLatin1(proxy));
        try {
            workspace.sidecarDescriptor(QStringLiteral("secret-token"), cloud);
            // Reached only if no error was thrown; any other exception type also fails the test.
            ADD_FAILURE() << "the descriptor was made";
        } catch (const CloudWorkspaceProxyError& error) {
            // The error text must not carry the token.
            EXPECT_FALSE(error.description().contains(QStringLiteral("secret-token")));
        }
    }
    // The configured cloud decides, not the built-in address.
    const QUrl configured(QStringLiteral("https://cloud.example.org/api/"));
    CloudCodeWorkspace workspace;
    workspace.proxyBaseURL = QUrl(QStringLiteral("https://cloud.example.org/ws/w1/"));
    EXPECT_NO_THROW(workspace.sidecarDescriptor(QStringLiteral("secret-token"), configured));
    // The built-in address is refused once the configured cloud names another host.
    workspace.proxyBaseURL = defaultCloudBaseURL();
    EXPECT_THROW(workspace.sidecarDescriptor(QStringLiteral("secret-token"), configured), CloudWorkspaceProxyError);
}

} // namespace cloud_api_client_deploy_sync_endpoint_tests
