// Session sync, the relay's control calls and share links through the facade, decoded from
// recorded answers of the cloud.

#include "CloudServiceTestSupport.h"

#include <QRegularExpression>

namespace cloud_service_sync_tests {

using namespace cloud_service_test;
using cloud_test::await;
using cloud_test::failure;

namespace {

// Builds a session with only its id set; the sync test expects it to be encoded as {"id":...} with
// no other fields.
OCSession session(const QString& id)
{
    OCSession s;
    s.id = id;
    return s;
}

// Returns `count` copies of one decoded user message, and 0 gives an empty list. The tests only
// check how many messages a request carried.
std::vector<OCMessage> messages(int count)
{
    const QByteArray one = R"({"info":{"id":"m","sessionID":"s","role":"user","time":{"created":1}},"parts":[]})";
    return std::vector<OCMessage>(std::size_t(count), json::decode<OCMessage>(one));
}

} // namespace

TEST(CloudServiceSync, SessionsGoFirstThenEachNonEmptyListUntilTheFirstFailure)
{
    Harness h;
    // The session list goes first, and its answer must decode before any message list is sent.
    h.cloud.respond("POST", "v1/sync/sessions", R"({"synced":2})");
    h.cloud.respond("POST", "v1/sync/sessions/a/messages", R"({"accepted":1,"cursor":1})");
    // The 500 on b's upload must come back as a CloudAPIError carrying that status, and the sync
    // stops there.
    h.cloud.fail("POST", "v1/sync/sessions/b/messages", 500, "boom");
    // c has an answer scripted, so its absence from the sent paths shows the sync stopped, not
    // that c lacked a script.
    h.cloud.respond("POST", "v1/sync/sessions/c/messages", R"({"accepted":1,"cursor":1})");
    // std::map runs by key, so the order is a, a-empty, b, c. "a-empty" is skipped for being
    // empty. Keys need not be among the sessions passed: b is uploaded though only a and z are
    // listed.
    const std::map<QString, std::vector<OCMessage>> lists{
        {QStringLiteral("a"), messages(1)}, {QStringLiteral("a-empty"), {}},
        {QStringLiteral("b"), messages(2)}, {QStringLiteral("c"), messages(1)}};

    const auto error = failure<CloudAPIError>(h.client().syncToCloud(
        h.context(), {session(QStringLiteral("a")), session(QStringLiteral("z"))}, lists, CancellationToken()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpStatusCode(), 500);
    // Recorded paths carry the cloud's "/api/" base, unlike the scripted ones.
    QList<QByteArray> sent;
    for (const auto& request : h.cloud.requests())
        sent << request.path;
    EXPECT_EQ(sent, (QList<QByteArray>{"/api/v1/sync/sessions", "/api/v1/sync/sessions/a/messages",
                                       "/api/v1/sync/sessions/b/messages"}));
    EXPECT_EQ(h.cloud.requests()[0].body, QByteArray(R"({"sessions":[{"id":"a"},{"id":"z"}]})"));
    // The third request is b's upload, and its two messages match messages(2).
    EXPECT_EQ(QJsonDocument::fromJson(h.cloud.requests()[2].body).object().value("messages").toArray().size(), 2);
}

TEST(CloudServiceSync, AnEmptySyncSendsOnlyTheSessionListAndAnUndecodableAnswerFails)
{
    Harness h;
    h.cloud.respond("POST", "v1/sync/sessions", R"({"synced":0})");
    // With no sessions and no lists, only the session list request is sent, and it carries an
    // empty array.
    await(h.client().syncToCloud(h.context(), {}, {}, CancellationToken()));
    ASSERT_EQ(h.cloud.requests().size(), 1);
    EXPECT_EQ(h.cloud.lastRequest().body, QByteArray(R"({"sessions":[]})"));

    // This answer has no "synced" field, so it fails to decode. The request count staying at 2
    // shows that a's list is not sent after that failure.
    h.cloud.respond("POST", "v1/sync/sessions", R"({"ok":true})");
    const std::map<QString, std::vector<OCMessage>> lists{{QStringLiteral("a"), messages(1)}};
    EXPECT_TRUE(failure<json::DecodingError>(h.client().syncToCloud(h.context(), {}, lists, CancellationToken())));
    EXPECT_EQ(h.cloud.requests().size(), 2);
}

TEST(CloudServiceSync, PullsCarryTheirQueryItems)
{
    Harness h;
    h.cloud.respond("GET", "v1/sync/sessions", R"({"sessions":[{"id":"s1"},{"id":"s2"}]})");
    // The id "s 1" is percent-encoded in the path as "s%201".
    h.cloud.respond("GET", "v1/sync/sessions/s%201/messages", R"({"messages":[],"cursor":7,"hasMore":true})");
    const CloudServiceClient client = h.client();

    // With no `since` value, the query is left out and the target is the bare path.
    EXPECT_EQ(await(client.pullSyncedSessions(h.context(), std::nullopt, CancellationToken())).size(), 2u);
    EXPECT_EQ(h.cloud.lastRequest().target, QByteArray("/api/v1/sync/sessions"));
    await(client.pullSyncedSessions(h.context(), 12.9, CancellationToken()));
    // 12.9 is sent as 12 and -2.5 as -2, so the fraction is cut toward zero rather than floored.
    EXPECT_EQ(h.cloud.lastRequest().rawQuery, QByteArray("since=12"));
    await(client.pullSyncedSessions(h.context(), -2.5, CancellationToken()));
    EXPECT_EQ(h.cloud.lastRequest().rawQuery, QByteArray("since=-2"));

    const SyncMessagesResponse page =
        await(client.pullSyncedMessages(h.context(), QStringLiteral("s 1"), 0, CancellationToken()));
    // A cursor of 0 is still sent, and the client adds a limit of 50.
    EXPECT_EQ(h.cloud.lastRequest().rawQuery, QByteArray("cursor=0&limit=50"));
    EXPECT_EQ(page.cursor, 7);
    EXPECT_TRUE(page.hasMore);
}

TEST(CloudServiceRelay, RegistrationSendsMacAndDecodesTheRecordedAnswers)
{
    Harness h;
    const CloudServiceClient client = h.client();
    struct Row {
        const char* answer;
        std::optional<QString> desktopToken;
        bool decodes;
    };
    // An absent token and an explicit null both decode to nullopt. An empty string decodes to a
    // present but empty QString, and unknown keys such as "extra" are ignored. An answer with no
    // sessionId fails to decode.
    for (const Row& row : {Row{R"({"sessionId":"s1"})", std::nullopt, true},
                           Row{R"({"sessionId":"s1","desktopToken":null,"code":null})", std::nullopt, true},
                           Row{R"({"sessionId":"s1","desktopToken":"","code":"c","extra":1})", QString(), true},
                           Row{R"({"desktopToken":"d"})", std::nullopt, false}}) {
        SCOPED_TRACE(row.answer);
        h.cloud.respond("POST", "v1/relay/register", row.answer);
        // `run` reports whether the call finished and its value, if any, so the failing row can be
        // checked in the same loop.
        auto running = cloud_test::run(
            client.relayRegister(h.context(), QStringLiteral("s1"), std::nullopt, std::nullopt, CancellationToken()));
        ASSERT_TRUE(running.finished);
        EXPECT_EQ(running.value.has_value(), row.decodes);
        if (running.value) {
            EXPECT_EQ(running.value->desktopToken, row.desktopToken);
        }
        // With no title or project, those keys are left out rather than sent as null, and
        // deviceName is always "Mac".
        EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"sessionId", "s1"}, {"deviceName", "Mac"}}));
    }
    h.cloud.respond("POST", "v1/relay/register", R"({"sessionId":"s1","desktopToken":"d"})");
    await(client.relayRegister(h.context(), QStringLiteral("s1"), QStringLiteral("Title"), QStringLiteral("proj"),
                               CancellationToken()));
    EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"sessionId", "s1"}, {"sessionTitle", "Title"},
                                                   {"deviceName", "Mac"}, {"projectName", "proj"}}));
}

TEST(CloudServiceRelay, DiscoveryAndConnectionDecodeTheirAnswers)
{
    Harness h;
    // lastSeen is given once as an integer and once as a fraction, and both decode to double. The
    // first device has no projectName, while the second has an empty one.
    h.cloud.respond("GET", "v1/relay/discover",
                    R"({"devices":[{"sessionId":"s1","deviceName":"Mac","online":true,"lastSeen":1700000000},)"
                    R"({"sessionId":"s2","projectName":"","deviceName":"Mac","online":false,"lastSeen":1.5}]})");
    h.cloud.respond("POST", "v1/relay/connect", R"({"remoteToken":"r","sessionId":"s1"})");
    const CloudServiceClient client = h.client();

    const std::vector<DiscoveredMac> devices = await(client.discoverMacs(h.context(), CancellationToken()));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].lastSeen, 1700000000.0);
    // A missing projectName decodes to nullopt, while "" decodes to a present empty string.
    EXPECT_FALSE(devices[0].projectName);
    EXPECT_EQ(devices[1].projectName, QString());

    await(client.connectRelay(h.context(), QStringLiteral("s1"), CancellationToken()));
    const QString first = h.cloud.lastJsonBody().value("deviceId").toString();
    const RelayAttachResult attached = await(client.connectRelay(h.context(), QStringLiteral("s1"), CancellationToken()));
    const QString second = h.cloud.lastJsonBody().value("deviceId").toString();
    EXPECT_EQ(attached.remoteToken, QStringLiteral("r"));
    // Each connect sends a new deviceId, and the pattern below expects an uppercase UUID.
    EXPECT_NE(first, second);
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(first).hasMatch()) << first.toStdString();

    // A null device list fails to decode rather than being read as empty.
    h.cloud.respond("GET", "v1/relay/discover", R"({"devices":null})");
    EXPECT_TRUE(failure<json::DecodingError>(client.discoverMacs(h.context(), CancellationToken())));
}

TEST(CloudServiceShare, ASessionIsSharedForViewingAndJoinedByItsTokenUntrimmed)
{
    Harness h;
    h.cloud.respond("POST", "v1/sync/sessions/s1/share",
                    R"({"token":"t","url":"https://share.example/t","expiresAt":1700000000,"role":"editor",)"
                    R"("sessionId":"s1"})");
    h.cloud.respond("POST", "v1/sync/share/join", R"({"sessionId":"s1","role":"viewer"})");
    const CloudServiceClient client = h.client();

    const SessionShare share = await(client.shareSession(h.context(), QStringLiteral("s1"), CancellationToken()));
    // The body always asks for the viewer role, while the decoded role comes from the answer,
    // "editor" here.
    EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"role", "viewer"}}));
    EXPECT_EQ(share.url, QStringLiteral("https://share.example/t"));
    EXPECT_EQ(share.role, QStringLiteral("editor"));
    EXPECT_EQ(share.expiresAt, 1700000000.0);

    const ShareJoinResult joined = await(client.joinShare(h.context(), QStringLiteral(" t "), CancellationToken()));
    // The token is sent exactly as given, spaces included.
    EXPECT_EQ(h.cloud.lastJsonBody(), (QJsonObject{{"token", " t "}}));
    EXPECT_EQ(joined.sessionId, QStringLiteral("s1"));

    // This answer lacks expiresAt, and the test expects that to fail decoding.
    h.cloud.respond("POST", "v1/sync/sessions/s1/share", R"({"token":"t","url":"u","role":"viewer","sessionId":"s1"})");
    EXPECT_TRUE(failure<json::DecodingError>(client.shareSession(h.context(), QStringLiteral("s1"), CancellationToken())));
}

} // namespace cloud_service_sync_tests
