/*
 * Tests the catalog models and the catalog action models: the envelope with its entries, summary,
 * overview and operations, the status panel with logs, and the result of an action on an entry.
 * Captured bodies are checked for round trips. They are then changed one piece at a time by
 * replaced or withMember, to show that each bad field fails the whole decode at its key path.
 * Links are the exception: a malformed link is read as absent instead of failing.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/CatalogActionModels.h"
#include "Models/Cloud/CatalogModels.h"

namespace catalog_models_tests {

using namespace cloudtest;

namespace {

// The first entry sets every optional field and the second only the required ones; the overview
// item sends its health address under "healthCheckUrl", which fills the healthCheckURL field.
constexpr const char* envelopeJson = R"({
  "entries":[
    {"id":"cat_1","name":"Storefront","type":"web-app","status":"running","url":"https://shop-7f3a.preview.example.com",
     "serverId":"srv_1","stackDetected":"nextjs","lastDeployAt":"2026-04-20T17:45:10.500Z",
     "healthCheckUrl":"https://shop-7f3a.preview.example.com/health","healthStatus":"healthy",
     "description":"Public shop","tags":["prod","eu"],
     "metrics":{"cpu":0.12,"ram":0.34,"disk":0.21,"uptime":1800,"responseTime":92},
     "archivedAt":"2026-04-21T00:00:00.000Z","workspaceId":"ws_1","sessionId":"ses_1"},
    {"id":"cat_2","name":"nightly","type":"cron-job","status":"deploying","serverId":"srv_1","stackDetected":"",
     "lastDeployAt":"2026-04-22T01:00:00.000Z","healthStatus":"unknown","tags":[]}
  ],
  "summary":{"total":2,"running":1,"stopped":0,"error":0,"deploying":1},
  "overview":[
    {"entryId":"cat_1","serverId":"srv_1","serverLink":"https://console.example.com/srv_1",
     "healthCheckUrl":"https://shop-7f3a.preview.example.com/health","lastDeployAt":"2026-04-20T17:45:10.500Z",
     "lastDeployMessage":"deployed 4b1d","quickStatus":"ok","services":["web"],
     "metrics":{"cpu":0.5,"ram":0.25,"disk":0.125,"uptime":86400.5,"responseTime":120}}
  ],
  "operations":{"healthy":1,"degraded":0,"down":0,"unknown":1,"averageCpu":0.31,"averageRam":0.3,"averageDisk":0.2,
                "averageResponseTime":106,"totalUptime":88200.5},
  "archivedCount":4
})";

// Metrics shared by the first entry and the status panel, matching those "metrics" objects in
// envelopeJson and panelJson.
CatalogMetrics demoMetrics()
{
    return CatalogMetrics{0.12, 0.34, 0.21, 1800, 92};
}

// Mirrors the first entry of envelopeJson; changing either one without the other breaks the
// round-trip tests.
CatalogEntry storefront()
{
    return CatalogEntry{
        .id = QStringLiteral("cat_1"),
        .name = QStringLiteral("Storefront"),
        .type = CatalogEntryType::webApp,
        .status = CatalogEntryStatus::running,
        .url = QUrl(QStringLiteral("https://shop-7f3a.preview.example.com")),
        .serverId = QStringLiteral("srv_1"),
        .stackDetected = QStringLiteral("nextjs"),
        .lastDeployAt = utc(2026, 4, 20, 17, 45, 10, 500),
        .healthCheckUrl = QUrl(QStringLiteral("https://shop-7f3a.preview.example.com/health")),
        .healthStatus = CatalogHealthStatus::healthy,
        .description = QStringLiteral("Public shop"),
        .tags = {QStringLiteral("prod"), QStringLiteral("eu")},
        .metrics = demoMetrics(),
        .archivedAt = utc(2026, 4, 21, 0, 0, 0),
        .workspaceId = QStringLiteral("ws_1"),
        .sessionId = QStringLiteral("ses_1"),
    };
}

// Fields not named here, such as url, description, metrics and archivedAt, stay at their defaults,
// matching the keys the second entry leaves out; the empty stackDetected is QString().
CatalogEntry nightly()
{
    return CatalogEntry{
        .id = QStringLiteral("cat_2"),
        .name = QStringLiteral("nightly"),
        .type = CatalogEntryType::cronJob,
        .status = CatalogEntryStatus::deploying,
        .serverId = QStringLiteral("srv_1"),
        .stackDetected = QString(),
        .lastDeployAt = utc(2026, 4, 22, 1, 0, 0),
        .healthStatus = CatalogHealthStatus::unknown,
    };
}

// The whole decoded form of envelopeJson; the overview item's metrics differ from the entry's, so
// the two metric objects cannot be mixed up unnoticed.
CatalogEnvelope expectedEnvelope()
{
    return CatalogEnvelope{
        .entries = {storefront(), nightly()},
        .summary = CatalogSummary{2, 1, 0, 0, 1},
        .overview = {CatalogOverviewItem{
            .entryId = QStringLiteral("cat_1"),
            .serverId = QStringLiteral("srv_1"),
            .serverLink = QUrl(QStringLiteral("https://console.example.com/srv_1")),
            .healthCheckURL = QUrl(QStringLiteral("https://shop-7f3a.preview.example.com/health")),
            .lastDeployAt = utc(2026, 4, 20, 17, 45, 10, 500),
            .lastDeployMessage = QStringLiteral("deployed 4b1d"),
            .quickStatus = QStringLiteral("ok"),
            .services = {QStringLiteral("web")},
            .metrics = CatalogMetrics{0.5, 0.25, 0.125, 86400.5, 120},
        }},
        .operations = CatalogOperations{1, 0, 0, 1, 0.31, 0.3, 0.2, 106, 88200.5},
        .archivedCount = 4,
    };
}

// The second log line has no "command" and an upper-case level, both of which must decode, since
// levels are plain text.
constexpr const char* panelJson = R"({"entryId":"cat_1","serverId":"srv_1","quickStatus":"restarting",
    "serverLink":"https://console.example.com/srv_1","healthCheckUrl":"https://shop.example.com/health",
    "lastDeployAt":"2026-04-20T17:45:10.500Z","lastDeployMessage":"deployed 4b1d","services":["web","worker"],
    "metrics":{"cpu":0.12,"ram":0.34,"disk":0.21,"uptime":1800,"responseTime":92},
    "logs":[{"id":"log_2","level":"notice","message":"restarted","command":"pm2 restart web",
             "createdAt":"2026-04-22T10:15:00.000Z"},
            {"id":"log_1","level":"ERR","message":"OOM","createdAt":"2026-04-22T10:14:59.999Z"}]})";

// Logs keep the body's order, and the missing command becomes nullopt.
CatalogStatusPanel expectedPanel()
{
    return CatalogStatusPanel{
        .entryId = QStringLiteral("cat_1"),
        .serverId = QStringLiteral("srv_1"),
        .quickStatus = QStringLiteral("restarting"),
        .serverLink = QUrl(QStringLiteral("https://console.example.com/srv_1")),
        .healthCheckURL = QUrl(QStringLiteral("https://shop.example.com/health")),
        .lastDeployAt = utc(2026, 4, 20, 17, 45, 10, 500),
        .lastDeployMessage = QStringLiteral("deployed 4b1d"),
        .services = {QStringLiteral("web"), QStringLiteral("worker")},
        .metrics = demoMetrics(),
        .logs = {CatalogLogEntry{QStringLiteral("log_2"), QStringLiteral("notice"), QStringLiteral("restarted"),
                                 QStringLiteral("pm2 restart web"), utc(2026, 4, 22, 10, 15, 0)},
                 CatalogLogEntry{QStringLiteral("log_1"), QStringLiteral("ERR"), QStringLiteral("OOM"), std::nullopt,
                                 utc(2026, 4, 22, 10, 14, 59, 999)}},
    };
}

// Replaces only the first occurrence of from in document and reports a missing piece as a test
// failure; callers pick pieces unique enough to point at one field.
std::string replaced(const char* document, const std::string& from, const std::string& to)
{
    std::string body = document;
    const auto at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return body.replace(at, from.size(), to);
}

} // namespace

TEST(CatalogModels, CapturedCatalogDecodesAndWritesBackTheSameDocument)
{
    expectCanonical("envelope", envelopeJson, expectedEnvelope());
    // The bare entry writes back with an empty stackDetected and an empty tags list, so empty
    // values are written out rather than dropped.
    expectCanonical("bare entry", R"({"id":"cat_2","name":"nightly","type":"cron-job","status":"deploying",
        "serverId":"srv_1","stackDetected":"","lastDeployAt":"2026-04-22T01:00:00.000Z","healthStatus":"unknown","tags":[]})",
                    nightly());
}

TEST(CatalogModels, EnvelopeDefaultsItsOverviewAndArchivedCount)
{
    // This summary member is shared by both bodies, one without the optional members and one with
    // all of them null.
    const char* summary = R"("summary":{"total":0,"running":0,"stopped":0,"error":0,"deploying":0})";
    // No entries, a zero summary, an empty overview, archivedCount 0 and no operations.
    const CatalogEnvelope empty{.summary = CatalogSummary{}};
    for (const std::string& body : {std::string(R"({"entries":[],)") + summary + "}",
                                   std::string(R"({"entries":[],)") + summary + R"(,"overview":null,"archivedCount":null,"operations":null})"}) {
        SCOPED_TRACE(body);
        const auto decoded = decodeOrFail<CatalogEnvelope>(QByteArray::fromStdString(body));
        EXPECT_TRUE(sameValue(empty, decoded));
        // Written back, the defaults are ordinary fields; the absent operations are left out.
        const QJsonValue expected = json::parse(QByteArray(R"({"archivedCount":0,"entries":[],"overview":[],)") + summary + "}");
        EXPECT_TRUE(json::toJson(decoded) == expected) << text(json::toJson(decoded));
    }
}

TEST(CatalogModels, HealthCheckAddressesTravelUnderTheirServiceKeys)
{
    // "healthCheckUrl" fills healthCheckURL; a capitalised key is not that field.
    const std::string overviewBody = R"({"entryId":"e","serverId":"s","healthCheckURL":"https://x.example.com/h",
        "lastDeployAt":"2026-04-22T01:00:00Z","quickStatus":"q","services":[]})";
    // The capitalised key is not read, yet decoding still succeeds with healthCheckURL left empty,
    // so an unknown key is ignored rather than failing.
    expectDecodes("overview item", overviewBody.c_str(),
                  CatalogOverviewItem{.entryId = QStringLiteral("e"), .serverId = QStringLiteral("s"),
                                      .lastDeployAt = utc(2026, 4, 22, 1, 0, 0), .quickStatus = QStringLiteral("q")});
    CatalogStatusPanel panel = expectedPanel();
    // The expected panel has no health address, since the renamed key no longer fills it.
    panel.healthCheckURL.reset();
    expectDecodes("status panel", replaced(panelJson, R"("healthCheckUrl")", R"("healthCheckURL")").c_str(), panel);

    // Same identity, different values.
    CatalogOverviewItem a = expectedEnvelope().overview[0];
    CatalogOverviewItem b = a;
    b.quickStatus = QStringLiteral("degraded");
    EXPECT_EQ(a.entryId, b.entryId);
    // Equality is not by identity: a changed quickStatus alone makes the items differ.
    EXPECT_FALSE(a == b);
    CatalogEnvelope reordered = expectedEnvelope();
    std::swap(reordered.entries[0], reordered.entries[1]);
    // Entry order is part of the value.
    EXPECT_FALSE(reordered == expectedEnvelope());
}

TEST(CatalogModels, BrokenCatalogsFailAsAWhole)
{
    // Each row gives the text to replace, its replacement and the key path where decoding must
    // fail; an empty replacement deletes a required member. Since only the first occurrence
    // changes, the path shows which entry or object was hit. Once the optional operations object
    // is present, its own members are required.
    const std::string cases[][3] = {
        {R"("type":"web-app")", R"("type":"webApp")", "$.entries[0].type"},
        {R"("type":"web-app")", R"("type":"Web-App")", "$.entries[0].type"},
        {R"("type":"cron-job")", R"("type":"cron_job")", "$.entries[1].type"},
        {R"("status":"running")", R"("status":"paused")", "$.entries[0].status"},
        {R"("healthStatus":"unknown")", R"("healthStatus":"unreachable")", "$.entries[1].healthStatus"},
        {R"("averageCpu")", R"("averageCPU")", "$.operations.averageCpu"},
        {R"("averageRam")", R"("averageRAM")", "$.operations.averageRam"},
        {R"("tags":[])", R"("labels":[])", "$.entries[1].tags"},
        {R"("quickStatus":"ok",)", "", "$.overview[0].quickStatus"},
        {R"("services":["web"])", R"("service":["web"])", "$.overview[0].services"},
        {R"("responseTime":92)", R"("latency":92)", "$.entries[0].metrics.responseTime"},
        {R"("cpu":0.12)", R"("cpu":"0.12")", "$.entries[0].metrics.cpu"},
        {R"("archivedCount":4)", R"("archivedCount":4.5)", "$.archivedCount"},
        {R"("archivedCount":4)", R"("archivedCount":"4")", "$.archivedCount"},
        {R"("entries":[)", R"("items":[)", "$.entries"},
        {R"("summary":{"total":2,)", R"("totals":{"total":2,)", "$.summary"},
        {R"("lastDeployAt":"2026-04-22T01:00:00.000Z")", R"("lastDeployAt":"2026-04-22 01:00:00")", "$.entries[1].lastDeployAt"},
    };
    // Only the path is checked here; a body that decodes at all counts as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        const std::string body = replaced(envelopeJson, c[0], c[1]);
        try {
            (void)json::decode<CatalogEnvelope>(QByteArray::fromStdString(body));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.path().toStdString(), c[2]);
        }
    }
    // An object where the overview list belongs is rejected, not treated as absent.
    expectFailures({
        {"overview that is no list", as<CatalogEnvelope>(),
         R"({"entries":[],"summary":{"total":0,"running":0,"stopped":0,"error":0,"deploying":0},"overview":{}})",
         "$.overview", "expected an array"},
    });
}

TEST(CatalogActionModels, CapturedBodiesDecodeAndWriteBackTheSameDocument)
{
    expectCanonical("status panel", panelJson, expectedPanel());

    // Both the entry and the panel are embedded; the panel JSON is appended, and the closing brace
    // ends the result.
    const std::string result = std::string(R"({"action":"open-logs","entry":{"id":"cat_2","name":"nightly",
        "type":"cron-job","status":"deploying","serverId":"srv_1","stackDetected":"",
        "lastDeployAt":"2026-04-22T01:00:00.000Z","healthStatus":"unknown","tags":[]},"deleted":false,"statusPanel":)")
                               + panelJson + "}";
    expectCanonical("action result", result.c_str(),
                    CatalogActionResult{CatalogActionKind::openLogs, nightly(), false, expectedPanel()});

    const std::string removed = std::string(R"({"action":"delete","deleted":true,"statusPanel":)") + panelJson + "}";
    // "delete" maps to the remove enumerator because delete is a C++ keyword; the entry may be
    // absent, but the status panel is still sent.
    expectCanonical("deleted entry", removed.c_str(),
                    CatalogActionResult{CatalogActionKind::remove, std::nullopt, true, expectedPanel()});

    CatalogStatusPanel bare = expectedPanel();
    bare.metrics.reset();
    bare.services.clear();
    bare.logs.clear();
    // A bare panel: an empty services list, null metrics and an empty logs array, each applied to
    // the text left by the previous step.
    std::string bareBody = replaced(panelJson, R"("services":["web","worker"])", R"("services":[])");
    bareBody = replaced(bareBody.c_str(), R"("metrics":{"cpu":0.12,"ram":0.34,"disk":0.21,"uptime":1800,"responseTime":92})",
                        R"("metrics":null)");
    // withMember sets the logs member to an empty array here; passing std::nullopt instead removes
    // it, as the failure tests do.
    bareBody = withMember(bareBody, "logs", QJsonArray());
    expectDecodes("panel with empty lists and null metrics", bareBody.c_str(), bare);

    EXPECT_EQ(json::toString(CatalogActionKind::remove), QStringLiteral("delete"));
    EXPECT_EQ(json::fromString<CatalogActionKind>(u"delete"), CatalogActionKind::remove);

    CatalogStatusPanel reordered = expectedPanel();
    std::swap(reordered.logs[0], reordered.logs[1]);
    // Log order is part of the value.
    EXPECT_FALSE(reordered == expectedPanel());
}

TEST(CatalogActionModels, BrokenBodiesFailAsAWhole)
{
    // Each variant breaks one member of the captured panel or result; the required lists and the
    // last deploy time may not be left out.
    const std::string withoutLogs = withMember(panelJson, "logs", std::nullopt);
    const std::string withoutServices = replaced(panelJson, R"("services":["web","worker"],)", "");
    const std::string withoutDeploy = replaced(panelJson, R"("lastDeployAt":"2026-04-20T17:45:10.500Z",)", "");
    // Only the exact lower-case hyphenated action name is accepted, so the enumerator's own name,
    // other capitals and an underscore all fail.
    const std::string action = std::string(R"({"action":"openLogs","deleted":false,"statusPanel":)") + panelJson + "}";
    const std::string actionCase = std::string(R"({"action":"Open-Logs","deleted":false,"statusPanel":)") + panelJson + "}";
    const std::string actionUnderscore = std::string(R"({"action":"open_logs","deleted":false,"statusPanel":)") + panelJson + "}";
    const std::string badLog = replaced(panelJson, R"("createdAt":"2026-04-22T10:14:59.999Z")", R"("createdAt":null)");
    const std::string localLogTime =
        replaced(panelJson, R"("createdAt":"2026-04-22T10:15:00.000Z")", R"("createdAt":"2026-04-22 10:15:00")");
    // Levels are free text but must still be strings.
    const std::string levelNumber = replaced(panelJson, R"("level":"ERR")", R"("level":3)");
    // A quoted "false" is not taken as a Boolean.
    const std::string deletedText = std::string(R"({"action":"restart","deleted":"false","statusPanel":)") + panelJson + "}";
    // The first timestamp in panelJson is its lastDeployAt, so the failure path is nested under
    // statusPanel.
    const std::string panelDate = std::string(R"({"action":"redeploy","deleted":false,"statusPanel":)")
                                  + replaced(panelJson, R"("2026-04-20T17:45:10.500Z")", R"("2026-04-20")") + "}";
    // A null required time fails with "required value is null", unlike the "missing required key"
    // of an absent one.
    expectFailures({
        {"panel without logs", as<CatalogStatusPanel>(), withoutLogs.c_str(), "$.logs", "missing required key"},
        {"panel without services", as<CatalogStatusPanel>(), withoutServices.c_str(), "$.services", "missing required key"},
        {"panel without last deploy", as<CatalogStatusPanel>(), withoutDeploy.c_str(), "$.lastDeployAt",
         "missing required key"},
        {"log line with a null time", as<CatalogStatusPanel>(), badLog.c_str(), "$.logs[1].createdAt",
         "required value is null"},
        {"log line with a local time", as<CatalogStatusPanel>(), localLogTime.c_str(), "$.logs[0].createdAt",
         "Invalid ISO-8601 date: "},
        {"log level as a number", as<CatalogStatusPanel>(), levelNumber.c_str(), "$.logs[1].level", "expected a string"},
        {"deleted as text", as<CatalogActionResult>(), deletedText.c_str(), "$.deleted", "expected a Boolean"},
        {"panel deploy date as a calendar day", as<CatalogActionResult>(), panelDate.c_str(),
         "$.statusPanel.lastDeployAt", "Invalid ISO-8601 date: 2026-04-20"},
        {"action by its case name", as<CatalogActionResult>(), action.c_str(), "$.action", "unknown enumeration value"},
        {"action in other capitals", as<CatalogActionResult>(), actionCase.c_str(), "$.action", "unknown enumeration value"},
        {"action with an underscore", as<CatalogActionResult>(), actionUnderscore.c_str(), "$.action",
         "unknown enumeration value"},
        {"deleted entry without a status panel", as<CatalogActionResult>(), R"({"action":"delete","deleted":true})",
         "$.statusPanel", "missing required key"},
    });
}

TEST(CatalogModels, MalformedLinksReadAsAbsentAndNeverFailTheCatalog)
{
    // Links are only shown and offered: one malformed link must not cost the whole catalog or panel.
    const auto everyLink = [](const char* document, const std::string& link) {
        std::string body = document;
        for (const std::string from : {"https://shop-7f3a.preview.example.com/health", "https://shop-7f3a.preview.example.com",
                                       "https://console.example.com/srv_1", "https://shop.example.com/health"}) {
            // The search resumes past the inserted text, so a replacement that contains the
            // searched link is not found again and cannot loop forever.
            for (std::size_t at = body.find(from); at != std::string::npos; at = body.find(from, at + link.size()))
                body.replace(at, from.size(), link);
        }
        return QByteArray::fromStdString(body);
    };
    struct Case {
        const char* name;
        std::string link;
        std::optional<QUrl> expected;
    };
    // A link with a space and a bar is kept with both characters percent-encoded, while an
    // unparseable host or an empty string reads as no link.
    const Case cases[] = {
        {"a space and a bar", "https://console.example.com/my app|1", QUrl(QStringLiteral("https://console.example.com/my%20app%7C1"))},
        {"a broken address", "http://[console", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogEnvelope envelope = decodeOrFail<CatalogEnvelope>(everyLink(envelopeJson, c.link));
        // The sizes are asserted first so the indexing below stays in range.
        ASSERT_EQ(envelope.entries.size(), 2u);
        ASSERT_EQ(envelope.overview.size(), 1u);
        EXPECT_EQ(envelope.entries[0].url, c.expected);
        EXPECT_EQ(envelope.entries[0].healthCheckUrl, c.expected);
        EXPECT_EQ(envelope.overview[0].serverLink, c.expected);
        EXPECT_EQ(envelope.overview[0].healthCheckURL, c.expected);
        const CatalogStatusPanel panel = decodeOrFail<CatalogStatusPanel>(everyLink(panelJson, c.link));
        EXPECT_EQ(panel.serverLink, c.expected);
        EXPECT_EQ(panel.healthCheckURL, c.expected);
        // The bad links leave the rest of the panel intact, logs included.
        EXPECT_EQ(panel.logs.size(), 2u);
    }
}

} // namespace catalog_models_tests
