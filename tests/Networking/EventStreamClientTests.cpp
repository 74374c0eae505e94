/*
 * Tests the server-sent event parser on its own and the live event stream client against a local
 * HTTP server. Parser tests push byte reads through `parse`, which keeps one parser across all
 * reads and collects every event. Client tests build a request with `eventsRequest`, hand the
 * stream to a `StreamRecorder` and wait for a count or the end. They then check the events, the
 * error kind and status, the captured log lines and whether the server saw its connections close.
 * The fixture settles the network after each test so that no connection outlives it.
 */
#include "Networking/EventStreamClient.h"
#include "AsyncTestHelpers.h"
#include "StreamRecorder.h"
#include "TestHttpServer.h"

#include <QNetworkRequest>

#include <gtest/gtest.h>

namespace event_stream_client_tests {

namespace {

using Event = ServerSentEvent;

// Builds an expected event; the text is stored as UTF-8 bytes, so events with multi-byte
// characters compare byte for byte.
Event data(const QString& text, std::optional<QString> id = std::nullopt, std::optional<QString> event = std::nullopt)
{
    return Event{std::move(id), std::move(event), text.toUtf8()};
}

// One parser receives every read in order, so a line split across reads is joined inside it. The
// callback accepts every event. A trailing line without its break is never flushed, because
// nothing is fed after the last read. Exceptions from `feed`, such as lineTooLong, leave this
// helper unchanged.
std::vector<Event> parse(const std::vector<QByteArray>& reads, qsizetype maxLine = ServerSentEventParser::defaultMaxLineBytes)
{
    ServerSentEventParser parser(maxLine);
    std::vector<Event> events;
    const auto keep = [&](Event&& e) {
        events.push_back(std::move(e));
        return true;
    };
    for (const QByteArray& bytes : reads)
        parser.feed(bytes, keep);
    return events;
}

// A named framing case: the reads are fed in order and must yield exactly `expected`, and `name`
// labels a mismatch.
struct FramingCase {
    const char* name;
    std::vector<QByteArray> reads;
    std::vector<Event> expected;
};

// Collects the log lines written while it lives.
class LogLines {
public:
    // `s_current` points at the instance built last, and the destructor restores the handler saved
    // at construction. Instances are therefore meant to live one at a time, each over a single
    // test's scope.
    LogLines() { s_current = this; s_previous = qInstallMessageHandler(&LogLines::handle); }
    ~LogLines()
    {
        qInstallMessageHandler(s_previous);
        s_current = nullptr;
    }
    QStringList lines;

private:
    // Message type and context are ignored, so lines of every level are kept. The null check
    // covers a message that arrives when no instance is current.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_current)
            s_current->lines << message;
    }
    static inline LogLines* s_current = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// The manual redirect policy stops Qt from following redirects itself, so the redirect tests see
// only what the client does. The bearer header is checked on the server side in the chunked-read
// test.
QNetworkRequest eventsRequest(const TestHttpServer& server, const char* path = "events")
{
    QNetworkRequest request(server.baseUrl().resolved(QUrl(QString::fromLatin1(path))));
    request.setRawHeader("Authorization", "Bearer test");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// frames(1, 3) gives three complete events whose data is {"n":1}, {"n":2} and {"n":3}, each ended
// by a blank line.
QByteArray frames(int from, int to)
{
    QByteArray bytes;
    for (int i = from; i <= to; ++i)
        bytes += "data: {\"n\":" + QByteArray::number(i) + "}\n\n";
    return bytes;
}

// Every test leaves the network settled.
class EventStreamClientTest : public ::testing::Test {
protected:
    // Runs after every test, even a failed one, so that replies and sockets left open do not spill
    // into the next test.
    void TearDown() override { settleNetwork(); }
};

} // namespace

TEST(ServerSentEventParser, Framing)
{
    const QString privet = QStringLiteral("{\"t\":\"Привет\"}");
    const QByteArray privetBytes = "data: " + privet.toUtf8() + "\n";
    // Cut inside the two bytes of "р" (0xD1 0x80).
    const qsizetype cut = privetBytes.indexOf("\xD1\x80") + 1;

    // Taken together, these cases show the rules the tests expect. Each non-blank data line is its
    // own event, and the pending id and event name go to the next one only. Blank lines neither
    // dispatch nor reset anything. Values are trimmed of spaces and tabs. Comments, retry, unknown
    // fields, wrong-case names and lines with a leading space are dropped. CR, LF and CRLF all end
    // a line, even when split across reads.
    const std::vector<FramingCase> cases = {
        {"event name then data", {"event: message.updated\ndata: {\"a\":1}\n\n"},
         {data("{\"a\":1}", std::nullopt, "message.updated")}},
        {"two data lines without blank line; id applies to the first only", {"id: 1\ndata: a\ndata: b\n"},
         {data("a", "1"), data("b")}},
        {"empty line resets nothing", {"id: 7\n\ndata: x\n"}, {data("x", "7")}},
        {"blank data keeps id and event for the next", {"id: 3\nevent: e\ndata:    \ndata: y\n"}, {data("y", "3", "e")}},
        {"no space, several spaces, trailing spaces and tabs", {"data:x\ndata:    x  \t\n"}, {data("x"), data("x")}},
        {"comment and retry ignored", {": keep-alive\nretry: 100\ndata: z\n"}, {data("z")}},
        {"leading space before data ignored", {" data: no\ndata: yes\n"}, {data("yes")}},
        {"prefixes are case-sensitive", {"Data: no\nID: 1\ndata: yes\n"}, {data("yes")}},
        {"CR line ends", {"id: 1\rdata: a\rdata: b\r"}, {data("a", "1"), data("b")}},
        {"CRLF line ends", {"data: a\r\n\r\ndata: b\r\n"}, {data("a"), data("b")}},
        {"CRLF split across reads", {"id: 9\r", "\ndata: a\r", "\n"}, {data("a", "9")}},
        {"line split inside its prefix", {"da", "ta: {\"a\"", ":1}\n"}, {data("{\"a\":1}")}},
        {"multi-byte character split across reads", {privetBytes.left(cut), privetBytes.mid(cut)}, {data(privet)}},
        {"a last line without its line break is incomplete", {"data: a\ndata: {\"cut"}, {data("a")}},
        {"empty id value", {"id:\ndata: a\n"}, {data("a", QString())}},
        // Lines gathered over several reads become their data in place.
        {"gathered data line sheds its field name and blanks", {"data: \t a", "b", "c \t", "\n"}, {data("abc")}},
        {"gathered blank data line gives no event", {"data:", "   ", "\ndata: y\n"}, {data("y")}},
        {"gathered id line", {"id: ", "7\n", "data: x\n"}, {data("x", "7")}},
        {"gathered line ended by CRLF split across reads", {"data: {\"a\"", ":1}\r", "\ndata: b\n"},
         {data("{\"a\":1}"), data("b")}},
    };
    // The case name is printed on a mismatch, so a failing case can be found among them.
    for (const FramingCase& c : cases)
        EXPECT_EQ(parse(c.reads), c.expected) << c.name;
}

TEST(ServerSentEventParser, LineLongerThanTheLimitFailsInsteadOfGrowing)
{
    // With a limit of 16, "data: 0123456789" is exactly 16 bytes and is accepted. In the next
    // call, the reads add up to 10 + 12 = 22 bytes with no line break yet, which goes over 16 and
    // throws before the final read is needed.
    EXPECT_EQ(parse({"data: 0123456789\n"}, 16).size(), 1u);
    try {
        parse({"data: 0123", "456789ABCDEF", "GHIJ\n"}, 16);
        FAIL() << "expected lineTooLong";
    } catch (const EventStreamError& error) {
        EXPECT_EQ(error.kind(), EventStreamError::Kind::lineTooLong);
    }
}

TEST_F(EventStreamClientTest, ReadsChunksSplitInsideLinesAndEndsWithTheBody)
{
    TestHttpServer server;
    // Ж is the two bytes D0 96, and `cut` falls between them, so the character is split across the
    // last two chunks.
    const QByteArray cyrillic = QStringLiteral("data: {\"t\":\"Ж\"}\n\n").toUtf8();
    const qsizetype cut = cyrillic.indexOf("\xD0\x96") + 1;
    // The chunks split "data" across reads and mix LF with CRLF ends. The "id: 5" line arrives at
    // the end of one chunk, ahead of its data in the next, and the id must still reach that event.
    server.enqueue("GET", "/events",
                   TestHttpServer::eventStream({{0, "event: greeting\nda"},
                                                {20, "ta: {\"a\":1}\n\nid: 5\n"},
                                                {20, "data: {\"b\":2}\r\n\r\n" + cyrillic.left(cut)},
                                                {20, cyrillic.mid(cut)}},
                                               false));
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), {}));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_FALSE(events.failed());
    EXPECT_EQ(events.values(), (std::vector<Event>{data("{\"a\":1}", std::nullopt, "greeting"), data("{\"b\":2}", "5"),
                                                   data(QStringLiteral("{\"t\":\"Ж\"}"))}));
    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("authorization"), "Bearer test");
}

TEST_F(EventStreamClientTest, NonSuccessStatusEndsWithBadServerResponseAndNoEvents)
{
    TestHttpServer server;
    // The body is valid event data but must not be read, because the 503 status fails the stream
    // first.
    server.enqueue("GET", "/events", TestHttpServer::text(503, "data: {\"not\":\"read\"}\n\n", "text/event-stream"));
    LogLines logs;
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), {}));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_TRUE(events.values().empty());
    const auto* error = events.errorAs<EventStreamError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), EventStreamError::Kind::badServerResponse);
    EXPECT_EQ(error->status(), 503);
    // Only the lines tagged "[EventStream]" are counted, so other Qt messages in the process do
    // not change the expected count of three.
    const QStringList stream = logs.lines.filter(QStringLiteral("[EventStream]"));
    ASSERT_EQ(stream.size(), 3) << stream.join('\n').toStdString();
    EXPECT_TRUE(stream[0].startsWith(QStringLiteral("[EventStream] connecting to http://127.0.0.1:")));
    EXPECT_EQ(stream[1], QStringLiteral("[EventStream] bad response"));
    EXPECT_TRUE(stream[2].startsWith(QStringLiteral("[EventStream] error: ")));
}

TEST_F(EventStreamClientTest, RedirectIsNotFollowed)
{
    TestHttpServer server;
    // The 302 must surface as an error carrying that status. The request count of 1 shows that
    // "/elsewhere" was never asked for.
    server.enqueue("GET", "/events", TestHttpServer::redirect(302, "/elsewhere"));
    server.enqueue("GET", "/elsewhere", TestHttpServer::eventStream({{0, "data: {}\n"}}, false));
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), {}));
    ASSERT_TRUE(events.waitForEnd());
    const auto* error = events.errorAs<EventStreamError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status(), 302);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(EventStreamClientTest, WithoutAPolicyOfTheCallersARedirectToAnotherOriginIsNotFollowed)
{
    TestHttpServer server;
    TestHttpServer elsewhere;
    elsewhere.enqueue("GET", "/events", TestHttpServer::eventStream({{0, "data: {}\n"}}, false));
    server.enqueue("GET", "/events",
                   TestHttpServer::redirect(307, elsewhere.baseUrl().resolved(QUrl(QStringLiteral("events"))).toEncoded()));
    // Unlike `eventsRequest`, this request sets no redirect policy, so refusing the 307 to the
    // other server falls to the client itself. `drainEventLoop` runs first so that a late
    // follow-up request would show up at `elsewhere`.
    QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("events"))));
    request.setRawHeader("Authorization", "Bearer secret-token");
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(request, {}));
    ASSERT_TRUE(events.waitForEnd());
    const auto* error = events.errorAs<EventStreamError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status(), 307);
    drainEventLoop();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(EventStreamClientTest, DroppedConnectionFailsAfterTheEventsReadSoFar)
{
    TestHttpServer server;
    server.enqueue("GET", "/events", TestHttpServer::eventStream({{0, "data: {\"a\":1}\n\ndata: {\"partial"}}));
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), {}));
    // The test waits for the first event before dropping, so the cut falls in the middle of the
    // stream, inside the unfinished second line.
    ASSERT_TRUE(events.waitForCount(1));
    server.dropStreams();
    ASSERT_TRUE(events.waitForEnd());
    // The cut line is never delivered as if it were whole.
    EXPECT_EQ(events.values(), std::vector<Event>{data("{\"a\":1}")});
    // Qt reports a chunked body cut by the peer either as an error or, depending on timing, as its
    // end; both end the connection for the caller.
    if (events.failed()) {
        const auto* error = events.errorAs<EventStreamError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), EventStreamError::Kind::transport);
    }
}

TEST_F(EventStreamClientTest, RefusedConnectionFailsWithTransportError)
{
    QUrl url;
    {
        // The server is destroyed at the end of this scope, so its port refuses the connection
        // made below.
        TestHttpServer gone;
        url = gone.baseUrl().resolved(QUrl(QStringLiteral("events")));
    }
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(QNetworkRequest(url), {}));
    ASSERT_TRUE(events.waitForEnd());
    const auto* error = events.errorAs<EventStreamError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), EventStreamError::Kind::transport);
    EXPECT_EQ(error->networkError(), QNetworkReply::ConnectionRefusedError);
}

TEST_F(EventStreamClientTest, StoppingTheConsumerOrCancellingTheTokenDropsTheConnection)
{
    // Both ways of stopping must behave alike. The event pushed after the stop must not be
    // delivered, the server must see the connection closed, and the stream must end without an
    // error.
    for (const bool viaToken : {false, true}) {
        TestHttpServer server;
        server.enqueue("GET", "/events", TestHttpServer::eventStream({{0, "data: {\"a\":1}\n\n"}}));
        CancellationToken token;
        StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), token));
        ASSERT_TRUE(events.waitForCount(1));
        if (viaToken)
            token.cancel();
        else
            events.cancel();
        server.push("data: {\"late\":true}\n\n");
        ASSERT_TRUE(events.waitForEnd());
        EXPECT_TRUE(server.waitForAllClosed()) << "viaToken=" << viaToken;
        drainEventLoop();
        EXPECT_EQ(events.values().size(), 1u);
        EXPECT_FALSE(events.failed());
    }
}

TEST_F(EventStreamClientTest, LogsTheFirstThreeAndEveryTwentiethEvent)
{
    TestHttpServer server;
    // The event name "tick" goes only to the first event, so the rest are logged under "message".
    // Of 60 events, the numbers 1, 2, 3, 20, 40 and 60 are logged.
    server.enqueue("GET", "/events", TestHttpServer::eventStream({{0, "event: tick\n" + frames(1, 60)}}, false));
    LogLines logs;
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), {}));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.values().size(), 60u);
    QStringList eventLines = logs.lines.filter(QStringLiteral("[EventStream] event #"));
    EXPECT_EQ(eventLines, (QStringList{QStringLiteral("[EventStream] event #1: tick {\"n\":1}"),
                                       QStringLiteral("[EventStream] event #2: message {\"n\":2}"),
                                       QStringLiteral("[EventStream] event #3: message {\"n\":3}"),
                                       QStringLiteral("[EventStream] event #20: message {\"n\":20}"),
                                       QStringLiteral("[EventStream] event #40: message {\"n\":40}"),
                                       QStringLiteral("[EventStream] event #60: message {\"n\":60}")}));
    EXPECT_TRUE(logs.lines.contains(QStringLiteral("[EventStream] connected HTTP 200")));
    EXPECT_TRUE(logs.lines.contains(QStringLiteral("[EventStream] stream ended after 60 events")));
}

TEST_F(EventStreamClientTest, LargeLineArrivesWholeAndLogsCutAtAWholeCharacter)
{
    TestHttpServer server;
    // 79 bytes, then a two-byte character across the 80-byte mark of the log line.
    const QByteArray lead = QByteArray(79, 'a') + "\xD0\x96";
    QByteArray large = lead;
    // Appends small JSON objects until the line reaches at least 1 MiB; the event data must still
    // compare equal in full.
    for (int i = 0; large.size() < 1024 * 1024; ++i)
        large += "{\"n\":" + QByteArray::number(i) + ",\"t\":\"\xD0\x96\"}";
    server.enqueue("GET", "/events", TestHttpServer::eventStream({{0, "data: " + large + "\n\ndata: {\"next\":1}\n\n"}}, false));
    LogLines logs;
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), {}));
    // A longer wait than the default, to allow for moving over a megabyte through the local
    // server.
    ASSERT_TRUE(events.waitForEnd(20000));
    EXPECT_FALSE(events.failed());
    ASSERT_EQ(events.values().size(), 2u);
    EXPECT_TRUE(events.values()[0].data == large);
    EXPECT_EQ(events.values()[1], data("{\"next\":1}"));
    EXPECT_TRUE(logs.lines.contains(QStringLiteral("[EventStream] event #1: message ") + QString(79, QLatin1Char('a'))));
}

TEST_F(EventStreamClientTest, EndlessLineEndsTheStreamWithAClearErrorAndDropsTheConnection)
{
    TestHttpServer server;
    // This line is 1024 bytes over the default limit and never ends. The test expects lineTooLong
    // after the one complete event, and expects the server to see the connection closed.
    const QByteArray endless = "data: " + QByteArray(ServerSentEventParser::defaultMaxLineBytes + 1024, 'x');
    server.enqueue("GET", "/events", TestHttpServer::eventStream({{0, "data: {\"first\":1}\n\n"}, {10, endless}}));
    StreamRecorder<ServerSentEvent> events(EventStreamClient::live().stream(eventsRequest(server), {}));
    ASSERT_TRUE(events.waitForEnd(20000));
    EXPECT_EQ(events.values().size(), 1u);
    const auto* error = events.errorAs<EventStreamError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), EventStreamError::Kind::lineTooLong);
    EXPECT_TRUE(server.waitForAllClosed());
}

} // namespace event_stream_client_tests
