/*
 * Pins the preview-deploy wire format for the request, the run record and the progress event. The
 * first test round-trips full captured bodies. It then derives bare variants from runJson and
 * eventJson with withMember and checks that absent and null optionals decode to unset members. The
 * second test builds each broken body by replacing or removing one top-level member of the same
 * captured documents and expects failure at that member's path. It then covers the lenient cases:
 * a malformed event url reads as absent, and a progress of 0 decodes.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/PreviewDeployModels.h"

namespace preview_deploy_models_tests {

using namespace cloudtest;

namespace {

// Every optional member is present. updatedAt carries 125 ms, so millisecond precision is checked
// in both directions. stage uses the hyphenated spelling that the encoder writes.
constexpr const char* runJson = R"({"id":"run_42","userId":"usr_7f3a","serverId":"srv_1","projectName":"shop",
    "projectKey":"shop-7f3a","slug":"shop-7f3a","url":"https://shop-7f3a.preview.example.com","stack":"nextjs",
    "stage":"health-check","status":"running","progress":85,"message":"Waiting for /health","entryId":"cat_1",
    "createdAt":"2026-04-22T10:15:00.000Z","updatedAt":"2026-04-22T10:16:30.125Z",
    "completedAt":"2026-04-22T10:17:00.000Z","error":"none yet"})";

// Mirrors runJson member for member; utc(..., 125) supplies the milliseconds of updatedAt.
PreviewDeployRun expectedRun()
{
    return PreviewDeployRun{
        .id = QStringLiteral("run_42"),
        .userId = QStringLiteral("usr_7f3a"),
        .serverId = QStringLiteral("srv_1"),
        .projectName = QStringLiteral("shop"),
        .projectKey = QStringLiteral("shop-7f3a"),
        .slug = QStringLiteral("shop-7f3a"),
        .url = QUrl(QStringLiteral("https://shop-7f3a.preview.example.com")),
        .stack = QStringLiteral("nextjs"),
        .stage = PreviewDeployStage::healthCheck,
        .status = PreviewDeployStatus::running,
        .progress = 85,
        .message = QStringLiteral("Waiting for /health"),
        .entryId = QStringLiteral("cat_1"),
        .createdAt = utc(2026, 4, 22, 10, 15, 0),
        .updatedAt = utc(2026, 4, 22, 10, 16, 30, 125),
        .completedAt = utc(2026, 4, 22, 10, 17, 0),
        .error = QStringLiteral("none yet"),
    };
}

// error is an empty string here and decodes to QString(), not to an unset value. The nested entry
// has no url key and an empty tags list, matching the members its builder leaves at their
// defaults.
constexpr const char* eventJson = R"({"id":"evt_7","runId":"run_42","stage":"live","status":"completed","progress":100,
    "message":"Live","url":"https://shop-7f3a.preview.example.com",
    "entry":{"id":"cat_1","name":"shop","type":"static-site","status":"running","serverId":"srv_1",
             "stackDetected":"nextjs","lastDeployAt":"2026-04-22T10:17:00.000Z","healthStatus":"healthy","tags":[]},
    "error":"","createdAt":"2026-04-22T10:17:00.000Z","sequence":12})";

PreviewDeployEvent expectedEvent()
{
    return PreviewDeployEvent{
        .id = QStringLiteral("evt_7"),
        .runId = QStringLiteral("run_42"),
        .stage = PreviewDeployStage::live,
        .status = PreviewDeployEvent::EventStatus::completed,
        .progress = 100,
        .message = QStringLiteral("Live"),
        .url = QUrl(QStringLiteral("https://shop-7f3a.preview.example.com")),
        .entry = CatalogEntry{.id = QStringLiteral("cat_1"),
                              .name = QStringLiteral("shop"),
                              .type = CatalogEntryType::staticSite,
                              .status = CatalogEntryStatus::running,
                              .serverId = QStringLiteral("srv_1"),
                              .stackDetected = QStringLiteral("nextjs"),
                              .lastDeployAt = utc(2026, 4, 22, 10, 17, 0),
                              .healthStatus = CatalogHealthStatus::healthy},
        .error = QString(),
        .createdAt = utc(2026, 4, 22, 10, 17, 0),
        .sequence = 12,
    };
}

} // namespace

TEST(PreviewDeployModels, CapturedBodiesDecodeAndWriteBackTheSameDocument)
{
    expectCanonical("request", R"({"userId":"usr_7f3a","serverId":"srv_1","projectName":"shop",
        "projectPath":"/Users/ada/shop","files":["package.json","src/app/page.tsx"],"packageJsonText":"{}"})",
                    PreviewDeployRequest{QStringLiteral("usr_7f3a"), QStringLiteral("srv_1"), QStringLiteral("shop"),
                                         QStringLiteral("/Users/ada/shop"),
                                         {QStringLiteral("package.json"), QStringLiteral("src/app/page.tsx")},
                                         QStringLiteral("{}")});
    // Only userId, projectPath and files appear in the document. The members the designated
    // initializer leaves at their defaults are not written, while files comes back as [].
    expectCanonical("bare request", R"({"userId":"u","projectPath":"/p","files":[]})",
                    PreviewDeployRequest{.userId = QStringLiteral("u"), .projectPath = QStringLiteral("/p")});
    expectCanonical("run", runJson, expectedRun());
    expectCanonical("event", eventJson, expectedEvent());

    // Status is switched to succeeded so the bare run also checks a second status value. The three
    // optionals are reset to match the edited document below.
    PreviewDeployRun bareRun = expectedRun();
    bareRun.status = PreviewDeployStatus::succeeded;
    bareRun.entryId.reset();
    bareRun.completedAt.reset();
    bareRun.error.reset();
    std::string bareRunJson = withMember(runJson, "status", QStringLiteral("succeeded"));
    // entryId and error are removed, while completedAt is set to JSON null, so one body covers
    // both absence and null. expectDecodes is used instead of expectCanonical because the encoder
    // would not write the null back.
    bareRunJson = withMember(withMember(withMember(bareRunJson, "entryId", std::nullopt), "completedAt", QJsonValue()),
                             "error", std::nullopt);
    expectDecodes("run without optionals", bareRunJson.c_str(), bareRun);

    PreviewDeployEvent bareEvent = expectedEvent();
    bareEvent.url.reset();
    bareEvent.entry.reset();
    bareEvent.error.reset();
    // Same mix for the event: url and error are removed, and entry is sent as null.
    const std::string bareEventJson =
        withMember(withMember(withMember(eventJson, "url", std::nullopt), "entry", QJsonValue()), "error", std::nullopt);
    expectDecodes("event without optionals", bareEventJson.c_str(), bareEvent);

    // sequence takes part in equality: 12 versus 13 makes the events unequal.
    PreviewDeployEvent later = expectedEvent();
    later.sequence = 13;
    EXPECT_FALSE(later == expectedEvent());
}

TEST(PreviewDeployModels, BrokenBodiesFailAsAWhole)
{
    // Each row names the record, the top-level member to edit, its JSON replacement and the path
    // the error must report; an empty replacement removes the member. The camel-case stage fails,
    // while the hyphenated spelling in runJson decodes. A progress of 12.5 fails, while 85, 100
    // and 0 decode. Removing the run's url fails, although a malformed event url is tolerated
    // further down.
    const std::string cases[][4] = {
        // record, member, replacement, expected path
        {"run", "url", "", "$.url"},
        {"run", "stage", R"("healthCheck")", "$.stage"},
        {"run", "status", R"("completed")", "$.status"},
        {"run", "progress", "12.5", "$.progress"},
        {"run", "createdAt", R"("yesterday")", "$.createdAt"},
        {"run", "slug", "7", "$.slug"},
        {"event", "sequence", "", "$.sequence"},
        {"event", "status", R"("succeeded")", "$.status"},
        {"event", "status", R"("queued")", "$.status"},
        {"event", "progress", "12.5", "$.progress"},
        {"event", "entry", R"({"id":"c","name":"n","type":"web_app","status":"running","serverId":"s",
            "stackDetected":"","lastDeployAt":"2026-04-22T10:17:00Z","healthStatus":"healthy","tags":[]})",
         "$.entry.type"},
    };
    for (const auto& c : cases) {
        const bool run = c[0] == "run";
        // The replacement text is parsed to a QJsonValue first, so 7 becomes a number and the
        // quoted rows become JSON strings.
        const std::optional<QJsonValue> value =
            c[2].empty() ? std::nullopt : std::optional(json::parse(QByteArray::fromStdString(c[2])));
        const std::string body = withMember(run ? runJson : eventJson, c[1].c_str(), value);
        SCOPED_TRACE(c[0] + " " + c[1] + " " + c[2]);
        try {
            if (run)
                (void)json::decode<PreviewDeployRun>(QByteArray::fromStdString(body));
            else
                (void)json::decode<PreviewDeployEvent>(QByteArray::fromStdString(body));
            // Reached only when the edited body decoded, which counts as a failure. This table
            // checks only the path, not the reason.
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.path().toStdString(), c[3]);
        }
    }
    // The event's address is only shown: a malformed one reads as absent.
    for (const char* url : {R"("")", R"("https://[preview")", "12"}) {
        SCOPED_TRACE(url);
        const std::string body = withMember(eventJson, "url", json::parse(url));
        EXPECT_FALSE(decodeOrFail<PreviewDeployEvent>(QByteArray::fromStdString(body)).url);
    }
    // 0 and any whole number are progress.
    EXPECT_EQ(decodeOrFail<PreviewDeployRun>(QByteArray::fromStdString(withMember(runJson, "progress", 0))).progress, 0);
    // The enum-to-text helper gives the hyphenated spelling, the same one runJson uses for stage.
    EXPECT_EQ(json::toString(PreviewDeployStage::healthCheck), QStringLiteral("health-check"));
}

} // namespace preview_deploy_models_tests
