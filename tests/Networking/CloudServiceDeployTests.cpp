// Servers, deploys, catalog entries and inference through the facade, and the preview-deploy
// event stream.

#include "CloudServiceTestSupport.h"
#include "StreamRecorder.h"

namespace cloud_service_deploy_tests {

using namespace cloud_service_test;
using cloud_test::await;
using cloud_test::failure;

namespace {

// One well-formed preview event, reused wherever a stream needs a good line.
constexpr auto kPreviewEvent = R"({"id":"ev-1","runId":"run-1","stage":"building","status":"running",)"
                               R"("progress":40,"message":"npm install","createdAt":"2026-05-01T10:00:00Z","sequence":1})";
// A status panel for entry e1, used both as the panel inside action answers and as the status
// answer.
constexpr auto kStatusPanel = R"({"entryId":"e1","serverId":"srv","quickStatus":"ok",)"
                              R"("lastDeployAt":"2026-05-01T10:00:00Z","services":[],"logs":[]})";

// Encodes a catalog entry with only its id and last-deploy time set, through the same json::encode
// the client decodes with, so the scripted answer decodes as an entry.
QByteArray catalogEntryJson()
{
    CatalogEntry entry;
    entry.id = QStringLiteral("app-1");
    entry.lastDeployAt = utcSeconds(1'777'000'000);
    return json::encode(entry);
}

} // namespace

TEST(CloudServiceDeploy, TheDemoServerIsNamedAfterTheClock)
{
    // Each row pairs the clock in seconds with the demo server's expected name and address.
    struct Row {
        qint64 seconds;
        const char* name;
        const char* address;
    };
    // The rows expect the name to take the last four digits of the seconds, zero-padded, as
    // 1'777'001'242 gives demo-1242. The address's last octet follows the last two digits for 1242
    // and 3, yet 0 and 1 both expect 2.
    for (const Row& row : {Row{1'777'000'000, "demo-0000", "10.0.0.2"}, Row{1'777'001'242, "demo-1242", "10.0.0.42"},
                           Row{1'777'000'003, "demo-0003", "10.0.0.3"}, Row{1'777'000'001, "demo-0001", "10.0.0.2"}}) {
        SCOPED_TRACE(row.seconds);
        Harness h;
        h.now = utcSeconds(row.seconds);
        // The created server's answer; the snapshot returned afterwards comes from the dashboard
        // scripted next.
        h.cloud.respond("POST", "v1/deploy/servers",
                        QJsonDocument(serverObject(QStringLiteral("x"))).toJson(QJsonDocument::Compact));
        h.scriptDashboard(QStringLiteral("u1"));
        const CloudDashboardSnapshot snapshot = await(h.client().createDemoServer(h.context(), CancellationToken()));
        EXPECT_EQ(snapshot.servers.size(), 1u);
        const QJsonObject body = QJsonDocument::fromJson(h.requestsTo("v1/deploy/servers").first().body).object();
        // The id carries the full seconds, unlike the name's four digits.
        EXPECT_EQ(body.value("id").toString(), "srv-" + QString::number(row.seconds));
        EXPECT_EQ(body.value("name").toString(), QString::fromLatin1(row.name));
        EXPECT_EQ(body.value("ipAddress").toString(), QString::fromLatin1(row.address));
        EXPECT_EQ(body.value("provider").toString(), "hetzner");
        EXPECT_EQ(body.value("region").toString(), "hel1");
        EXPECT_EQ(body.value("sshUser").toString(), "deploy");
        EXPECT_EQ(body.value("sshPort").toInt(), 22);
        EXPECT_EQ(body.value("services").toArray(), QJsonArray());
        EXPECT_FALSE(body.contains("root"));
    }
}

TEST(CloudServiceDeploy, ADeletionTheCloudRefusesIsAFailureNamingWhatStayed)
{
    Harness h;
    h.scriptDashboard(QStringLiteral("u1"));
    // The cloud answers, but with deleted false, which the facade must turn into a failure.
    h.cloud.respond("DELETE", "v1/deploy/servers/srv-9", R"({"deleted":false})");
    const auto error =
        failure<CloudServiceClientError>(h.client().deleteServer(h.context(), QStringLiteral("srv-9"), CancellationToken()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("Server srv-9 was not deleted by the cloud."));
    EXPECT_EQ(h.cloud.requests().size(), 1); // no dashboard for a change that did not happen

    // Catalog entries follow the same rule, under the user's catalog path.
    h.cloud.respond("DELETE", "v1/catalog/u1/entries/e1", R"({"deleted":false})");
    const auto entry = failure<CloudServiceClientError>(
        h.client().deleteCatalogEntry(h.context(), QStringLiteral("e1"), CancellationToken()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->description(), QStringLiteral("Catalog entry e1 was not deleted by the cloud."));

    h.cloud.respond("DELETE", "v1/deploy/servers/srv-9", R"({"deleted":true})");
    // Once the deletion succeeds, the facade reloads the dashboard, whose scripted server list has
    // one entry.
    EXPECT_EQ(await(h.client().deleteServer(h.context(), QStringLiteral("srv-9"), CancellationToken())).servers.size(), 1u);
}

TEST(CloudServiceDeploy, TheDemoDeployNamesTheFirstServerAndWithoutOneSaysWhatNeedsIt)
{
    Harness h;
    // An empty server list stops the deploy before any run is posted.
    h.cloud.respond("GET", "v1/deploy/servers", serversJson({}));
    const auto none = failure<CloudServiceClientError>(h.client().runDemoDeploy(h.context(), CancellationToken()));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->description(), QStringLiteral("Create at least one server before running a deploy."));
    EXPECT_TRUE(h.requestsTo("v1/deploy/runs").isEmpty());

    // Starts the second attempt with an empty request record.
    h.cloud.clearRequests();
    // Answers the deploy's own server lookup, since answers are used in the order scripted. Only
    // the first of the two servers is used.
    h.cloud.respond("GET", "v1/deploy/servers", serversJson({QStringLiteral("first"), QStringLiteral("second")}));
    h.scriptDashboard(QStringLiteral("u1")); // its server list answers the dashboard's request
    // The run answer embeds an encoded catalog entry so that it decodes as a full result.
    h.cloud.respond("POST", "v1/deploy/runs",
                    R"({"stack":"nextjs","commands":[],"version":{"id":"v1","createdAt":"2026-05-01T10:00:00Z",)"
                    R"("status":"running"},"entry":)" + catalogEntryJson() + "}");
    await(h.client().runDemoDeploy(h.context(), CancellationToken()));
    const QJsonObject body = QJsonDocument::fromJson(h.requestsTo("v1/deploy/runs").first().body).object();
    // The body must equal this object exactly, so any added or missing key fails the test.
    // serverId names the first server listed.
    EXPECT_EQ(body, (QJsonObject{{"userId", "u1"},
                                 {"serverId", "first"},
                                 {"projectName", "native-demo-1242"},
                                 {"projectPath", "/tmp/native-demo-1242"},
                                 {"files", QJsonArray{"package.json", "next.config.ts"}},
                                 {"packageJsonText", R"({"dependencies":{"next":"16.0.0"}})"},
                                 {"publicBaseURL", "https://native-demo-1242.apps.dorvane.is"}}));
}

TEST(CloudServiceCatalog, TheDemoEntryGoesToTheFirstServer)
{
    Harness h;
    // Catalog entries need a server just as deploys do, with their own wording for the failure.
    h.cloud.respond("GET", "v1/deploy/servers", serversJson({}));
    const auto none = failure<CloudServiceClientError>(h.client().createDemoCatalogEntry(h.context(), CancellationToken()));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->description(), QStringLiteral("Create at least one server before adding a catalog entry."));

    h.cloud.respond("GET", "v1/deploy/servers", serversJson({QStringLiteral("a"), QStringLiteral("b")}));
    h.scriptDashboard(QStringLiteral("u1"));
    h.cloud.respond("POST", "v1/catalog/u1/entries", catalogEntryJson());
    // Set just before the call, so the entry's id, name and URLs are all derived from this clock.
    h.now = utcSeconds(1'777'000'042);
    await(h.client().createDemoCatalogEntry(h.context(), CancellationToken()));
    const QJsonObject body = QJsonDocument::fromJson(h.requestsTo("v1/catalog/u1/entries").first().body).object();
    // The id keeps all the seconds, while the name and URLs keep only the last four digits, 0042.
    EXPECT_EQ(body.value("id").toString(), "app-1777000042");
    EXPECT_EQ(body.value("name").toString(), "demo-app-0042");
    EXPECT_EQ(body.value("type").toString(), "web-app");
    EXPECT_EQ(body.value("status").toString(), "running");
    EXPECT_EQ(body.value("healthStatus").toString(), "healthy");
    // The first of the two listed servers, a, not b.
    EXPECT_EQ(body.value("serverId").toString(), "a");
    EXPECT_EQ(body.value("url").toString(), "https://demo-0042.apps.dorvane.is");
    EXPECT_EQ(body.value("healthCheckUrl").toString(), "https://demo-0042.apps.dorvane.is/health");
    EXPECT_EQ(body.value("tags").toArray(), (QJsonArray{"demo", "phase-1a"}));
    EXPECT_EQ(body.value("metrics").toObject(),
              (QJsonObject{{"cpu", 0.12}, {"ram", 0.34}, {"disk", 0.21}, {"uptime", 1800.0}, {"responseTime", 92.0}}));
    // The clock again, written in UTC with milliseconds.
    EXPECT_EQ(body.value("lastDeployAt").toString(), "2026-04-24T03:07:22.000Z");
    // Optional fields the demo leaves unset must not appear in the body at all.
    for (const char* absent : {"archivedAt", "workspaceId", "sessionId"})
        EXPECT_FALSE(body.contains(absent)) << absent;
}

TEST(CloudServiceCatalog, AnActionKeepsTheDeletedFlagAndNamesTheActionAskedFor)
{
    Harness h;
    h.scriptDashboard(QStringLiteral("u1"));
    // Both answers share one panel and differ only in their action and deleted flag.
    const QByteArray kept = R"({"action":"restart","deleted":false,"statusPanel":)" + QByteArray(kStatusPanel) + "}";
    const QByteArray gone = R"({"action":"delete","deleted":true,"statusPanel":)" + QByteArray(kStatusPanel) + "}";
    h.cloud.respond("POST", "v1/catalog/u1/entries/e1/actions", kept);
    const CloudCatalogActionResult logs = await(
        h.client().runCatalogAction(h.context(), QStringLiteral("e1"), CatalogActionKind::openLogs, CancellationToken()));
    // openLogs goes over the wire as open-logs. This request is the first one recorded, so no
    // dashboard was loaded before it.
    EXPECT_EQ(h.cloud.requests().first().body, QByteArray(R"({"action":"open-logs"})"));
    EXPECT_FALSE(logs.deleted);
    // The message is built from the action that was asked for.
    EXPECT_EQ(logs.message, QStringLiteral("Catalog open-logs completed."));
    EXPECT_EQ(logs.panel.entryId, QStringLiteral("e1"));

    h.cloud.respond("POST", "v1/catalog/u1/entries/e1/actions", gone);
    // The answer names delete while remove was asked for. The result keeps the answer's deleted
    // flag, and the message matches the kind requested.
    const CloudCatalogActionResult removed = await(
        h.client().runCatalogAction(h.context(), QStringLiteral("e1"), CatalogActionKind::remove, CancellationToken()));
    EXPECT_TRUE(removed.deleted);
    EXPECT_EQ(removed.message, QStringLiteral("Catalog entry removed from operations panel."));

    // Status reads the same panel shape through its own endpoint.
    h.cloud.respond("GET", "v1/catalog/u1/entries/e1/status", kStatusPanel);
    EXPECT_EQ(await(h.client().loadCatalogStatus(h.context(), QStringLiteral("e1"), CancellationToken())).quickStatus,
              QStringLiteral("ok"));
}

TEST(CloudServiceCatalog, APromptGoesToTheInferenceProxyUntrimmed)
{
    Harness h;
    h.cloud.respond("POST", "v1/inference/proxy",
                    R"({"requestId":"r","provider":"zai","model":"glm","reason":"ok","outputText":"hi",)"
                    R"("usage":{"inputTokens":1,"outputTokens":2,"totalTokens":3}})");
    const InferenceResponse answer =
        await(h.client().sendChatPrompt(h.context(), QStringLiteral("  hello "), CancellationToken()));
    EXPECT_EQ(answer.outputText, QStringLiteral("hi"));
    // The prompt keeps its spaces, and the user, the tier and an output limit of 2048 tokens are
    // sent with it.
    EXPECT_EQ(h.cloud.lastJsonBody(),
              (QJsonObject{{"userId", "u1"}, {"tier", "pro"}, {"prompt", "  hello "}, {"maxOutputTokens", 2048}}));
}

// ---- the preview-deploy event stream ---------------------------------------------------------------

TEST(CloudServicePreview, AGoodEventThenABadLineGivesTheEventThenTheError)
{
    Harness h;
    // Two events with no delay, then the response is held open. The second event carries only an
    // id, so it cannot decode as a full event.
    h.cloud.respond("GET", "v1/deploy/previews/run-1/events",
                    TestHttpServer::eventStream({{0, "data: " + QByteArray(kPreviewEvent) + "\n\n"},
                                                 {0, "data: {\"id\":\"ev-2\"}\n\n"}},
                                                true));
    StreamRecorder<PreviewDeployEvent> events(
        h.client().streamPreviewDeploy(h.context(), QStringLiteral("run-1"), CancellationToken()));
    ASSERT_TRUE(events.waitForEnd(10'000));
    ASSERT_EQ(events.values().size(), 1u);
    EXPECT_EQ(events.values()[0].id, QStringLiteral("ev-1"));
    // The stream delivers the good event, then ends with the decoding error.
    EXPECT_NE(events.errorAs<json::DecodingError>(), nullptr);
    const auto request = h.cloud.lastRequest();
    EXPECT_EQ(request.header("authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(request.header("accept"), QByteArray("application/json"));
    // The bad line ended the stream, and with it the request the cloud was holding open.
    EXPECT_TRUE(h.cloud.waitForAllClosed(10'000));
    // Streaming stored nothing in the keychain.
    EXPECT_EQ(h.memory->count(), 0);
}

TEST(CloudServicePreview, DroppingTheConsumerClosesTheConnection)
{
    Harness h;
    h.cloud.respond("GET", "v1/deploy/previews/run-1/events",
                    TestHttpServer::eventStream({{0, "data: " + QByteArray(kPreviewEvent) + "\n\n"}}, true));
    {
        // The recorder and its stream live only in this block, so leaving the block drops the
        // consumer while the cloud still holds the response open.
        StreamRecorder<PreviewDeployEvent> events(
            h.client().streamPreviewDeploy(h.context(QStringLiteral("u1"), std::nullopt), QStringLiteral("run-1"),
                                           CancellationToken()));
        ASSERT_TRUE(events.waitForCount(1, 10'000));
        EXPECT_FALSE(events.ended());
        // With no token in the context, the stream goes out unauthenticated; no bootstrap session
        // is created first.
        EXPECT_FALSE(h.cloud.lastRequest().hasHeader("authorization"));
    }
    EXPECT_TRUE(h.cloud.waitForAllClosed(10'000));
}

TEST(CloudServicePreview, TheStreamIsUnderWayBeforeItIsReadAndEndsWithTheCloud)
{
    Harness h;
    // The slash in run/1 is percent-encoded into a single path segment, and false ends the
    // response after its one event.
    h.cloud.respond("GET", "v1/deploy/previews/run%2F1/events",
                    TestHttpServer::eventStream({{0, "data: " + QByteArray(kPreviewEvent) + "\n\n"}}, false));
    AsyncStream<PreviewDeployEvent> stream =
        h.client().streamPreviewDeploy(h.context(), QStringLiteral("run/1"), CancellationToken());
    // The request reaches the cloud before anything reads the stream.
    ASSERT_TRUE(h.cloud.waitForRequests(1, 10'000));
    StreamRecorder<PreviewDeployEvent> events(std::move(stream));
    ASSERT_TRUE(events.waitForEnd(10'000));
    // The cloud closing the response ends the stream cleanly, not as a failure.
    EXPECT_FALSE(events.failed());
    EXPECT_EQ(events.values().size(), 1u);

    // A refused stream delivers no event and ends with the HTTP status.
    h.cloud.fail("GET", "v1/deploy/previews/gone/events", 404, "not_found");
    StreamRecorder<PreviewDeployEvent> missing(
        h.client().streamPreviewDeploy(h.context(), QStringLiteral("gone"), CancellationToken()));
    ASSERT_TRUE(missing.waitForEnd(10'000));
    EXPECT_TRUE(missing.values().empty());
    ASSERT_NE(missing.errorAs<EventStreamError>(), nullptr);
    EXPECT_EQ(missing.errorAs<EventStreamError>()->status(), 404);

    // A run id of .. is expected to end as a cloud API error rather than an event-stream one.
    StreamRecorder<PreviewDeployEvent> nowhere(
        h.client().streamPreviewDeploy(h.context(), QStringLiteral(".."), CancellationToken()));
    ASSERT_TRUE(nowhere.waitForEnd());
    EXPECT_NE(nowhere.errorAs<CloudAPIError>(), nullptr);
}

} // namespace cloud_service_deploy_tests
