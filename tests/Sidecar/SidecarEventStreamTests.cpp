/*
 * Tests the text-delta coalescer on a fake clock, the coalescedDeltas adapter over async streams,
 * the live reader of the engine's global event stream, and a store effect that combines them. Raw
 * server-sent frames are parsed into SidecarEvent values by SidecarEventStream, passed through
 * coalescedDeltas, and then reach a consumer: a StreamRecorder, a hand-written coroutine or a
 * store reducer. Text deltas of one part and field are merged over a 150 ms window, and any other
 * event flushes what is held. Where a CancellationToken is given to both connect and
 * coalescedDeltas, one cancel drops the connection and the held deltas together. Tests that open
 * sockets run under a fixture that settles the network afterwards.
 */
#include "Sidecar/DeltaCoalescer.h"
#include "Sidecar/SidecarEventStream.h"
#include "State/Store.h"
#include "AsyncTestHelpers.h"
#include "LoopbackStreamServer.h"
#include "StreamRecorder.h"
#include "TestEngineServer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <coroutine>
#include <fstream>
#include <stdexcept>

namespace sidecar_event_stream_tests {

namespace {

// Builds a message.part.delta for session ses_1 in directory /p. The message id and field default
// to msg_1 and text, and passing std::nullopt leaves either one absent, which the merge tests use
// to vary the merge key.
SidecarEvent delta(const QString& part, const QString& text, std::optional<QString> message = QStringLiteral("msg_1"),
                   std::optional<QString> field = QStringLiteral("text"))
{
    SidecarEvent event;
    event.type = QStringLiteral("message.part.delta");
    event.directory = QStringLiteral("/p");
    event.properties.sessionID = QStringLiteral("ses_1");
    event.properties.messageID = std::move(message);
    event.properties.partID = part;
    event.properties.field = std::move(field);
    event.properties.delta = text;
    return event;
}

// A non-delta event with no directory, used to force the coalescer to flush whatever deltas it
// holds.
SidecarEvent status(const QString& type)
{
    SidecarEvent event;
    event.type = QStringLiteral("session.status");
    event.properties.sessionID = QStringLiteral("ses_1");
    event.properties.status = OCSessionStatus{type, std::nullopt, std::nullopt, std::nullopt};
    return event;
}

// A coalescer on a test clock that records what it emits and when.
struct Harness {
    TestClock clock;
    struct Emitted {
        SidecarEvent event;
        qint64 atMs;
    };
    std::vector<Emitted> emitted;
    // Initialised after clock because members are built in declaration order, so atMs values start
    // at 0 for anything emitted before the clock moves.
    qint64 startMs = clock.now().toMSecsSinceEpoch();
    // The emit callback stamps each event with elapsed test-clock time, so an event released by a
    // timer inside clock.advance carries the moment that timer fired.
    DeltaCoalescer coalescer{150, clock.clock(), [this](SidecarEvent e) {
                                 emitted.push_back({std::move(e), clock.now().toMSecsSinceEpoch() - startMs});
                             }};

    // Flattens emissions to their text and shows a non-delta as "<type>", e.g. a status becomes
    // "<session.status>", so one list comparison checks both content and order.
    QStringList deltas() const
    {
        QStringList texts;
        for (const auto& e : emitted)
            texts << e.event.properties.delta.value_or(QStringLiteral("<%1>").arg(e.event.type));
        return texts;
    }
};

// Every test leaves the network settled.
class SidecarEventStreamTest : public ::testing::Test {
protected:
    void TearDown() override { settleNetwork(); }
};

} // namespace

// Trace: "a" at 0 goes out at once. "b" at 20 opens a window that closes at 20 + 150 = 170, even
// though "c" (at 70) and "d" (at 130) came later. At 169 nothing more has gone out; at 170 one
// "bcd" leaves and no sleep remains.
TEST(DeltaCoalescer, FirstDeltaPassesAtOnceLaterOnesMergeOverOneWindowFromTheirFirst)
{
    Harness h;
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("a")));
    ASSERT_EQ(h.emitted.size(), 1u);
    EXPECT_EQ(h.emitted[0].event, delta(QStringLiteral("P"), QStringLiteral("a")));
    h.clock.advance(20);
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("b")));
    h.clock.advance(50);
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("c")));
    h.clock.advance(60);
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("d")));
    EXPECT_EQ(h.emitted.size(), 1u);
    h.clock.advance(39);
    EXPECT_EQ(h.emitted.size(), 1u);
    h.clock.advance(1); // 150 ms after "b" arrived
    ASSERT_EQ(h.emitted.size(), 2u);
    EXPECT_EQ(h.emitted[1].atMs, 170);
    EXPECT_EQ(h.emitted[1].event, delta(QStringLiteral("P"), QStringLiteral("bcd")));
    EXPECT_EQ(h.clock.pendingSleeps(), 0);
}

// Deltas arrive at 0, 10, …, 290. The window opened by "1 " at 10 closes at 160, and advancing to
// 160 fires it before "16 " is received, so it carries 1–15. "16 " then opens a new window to 310,
// which run() fires with 16–29. A delta arriving right after a timed flush is held, unlike the
// very first.
TEST(DeltaCoalescer, ThirtyDeltasTenMillisecondsApart)
{
    Harness h;
    QString sent;
    for (int i = 0; i < 30; ++i) {
        if (i > 0)
            h.clock.advance(10);
        const QString piece = QStringLiteral("%1 ").arg(i);
        sent += piece;
        h.coalescer.receive(delta(QStringLiteral("P"), piece));
    }
    h.clock.run();
    // The first passes at once; the rest leave in windows of 150 ms, each from its first delta.
    ASSERT_EQ(h.emitted.size(), 3u);
    EXPECT_EQ(h.emitted[0].atMs, 0);
    EXPECT_EQ(h.emitted[0].event.properties.delta, QStringLiteral("0 "));
    EXPECT_EQ(h.emitted[1].atMs, 160);
    EXPECT_EQ(h.emitted[2].atMs, 310);
    // The joined texts equal what was sent, so merging lost and reordered nothing.
    EXPECT_EQ(h.deltas().join(QString()), sent);
    // Merged events keep the type and identifiers of their deltas.
    for (const auto& e : h.emitted) {
        EXPECT_EQ(e.event.type, QStringLiteral("message.part.delta"));
        EXPECT_EQ(e.event.properties.partID, QStringLiteral("P"));
        EXPECT_EQ(e.event.properties.messageID, QStringLiteral("msg_1"));
        EXPECT_EQ(e.event.properties.sessionID, QStringLiteral("ses_1"));
        EXPECT_EQ(e.event.directory, QStringLiteral("/p"));
    }
}

// "1" passes at once. "2" and "3" share part P and merge, while "x" of part Q is held apart. The
// status then flushes P and Q in the order of their first deltas, goes out itself and leaves no
// sleep pending.
TEST(DeltaCoalescer, OtherEventsFlushPendingDeltasFirstAndLetTheNextDeltaPass)
{
    Harness h;
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("1")));
    h.clock.advance(10);
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("2")));
    h.coalescer.receive(delta(QStringLiteral("Q"), QStringLiteral("x")));
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("3")));
    h.coalescer.receive(status(QStringLiteral("idle")));
    EXPECT_EQ(h.deltas(), (QStringList{QStringLiteral("1"), QStringLiteral("23"), QStringLiteral("x"),
                                       QStringLiteral("<session.status>")}));
    EXPECT_EQ(h.emitted[2].event.properties.partID, QStringLiteral("Q"));
    EXPECT_EQ(h.clock.pendingSleeps(), 0);
    // Right after another event the next delta is not held back.
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("4")));
    EXPECT_EQ(h.deltas().last(), QStringLiteral("4"));
    // A delta without a part id is not mergeable: it flushes and passes unchanged.
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("5"))); // held: "4" just went out
    SidecarEvent partless = delta(QString(), QStringLiteral("?"));
    partless.properties.partID.reset();
    h.coalescer.receive(partless);
    // Emissions 0–4 are "1", "23", "x", the status and "4", so from index 5 come the flushed "5"
    // and then the partless delta.
    EXPECT_EQ(h.deltas().mid(5), (QStringList{QStringLiteral("5"), QStringLiteral("?")}));
    EXPECT_EQ(h.emitted.back().event, partless);
}

// The status lets "a" pass at once. "b" has no message id, so the merged event takes msg_2 from
// "c", the first later delta that has one; msg_3 from "d" does not replace it.
TEST(DeltaCoalescer, MergedEventKeepsTheFirstValuesOfItsWindow)
{
    Harness h;
    h.coalescer.receive(status(QStringLiteral("busy")));
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("a")));
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("b"), std::nullopt));
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("c"), QStringLiteral("msg_2")));
    h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("d"), QStringLiteral("msg_3")));
    // The window opened by "b" at 0 closes here.
    h.clock.advance(150);
    ASSERT_EQ(h.emitted.size(), 3u);
    SidecarEvent expected = delta(QStringLiteral("P"), QStringLiteral("bcd"), QStringLiteral("msg_2"));
    EXPECT_EQ(h.emitted[2].event, expected);
}

// The merge key is part plus field: an absent field and an empty field name are different keys,
// and merged events leave in the order of each key's first delta.
TEST(DeltaCoalescer, DeltasOfDifferentFieldsNeverMerge)
{
    // none is an empty optional, unlike QString(), which is a present but empty field name.
    const std::optional<QString> text = QStringLiteral("text"), reasoning = QStringLiteral("reasoning"), none;
    struct Sent {
        const char* part;
        std::optional<QString> field;
        const char* delta;
    };
    struct Merged {
        const char* part;
        std::optional<QString> field;
        const char* delta;
    };
    struct Case {
        const char* name;
        std::vector<Sent> sent; // after a first delta that passes at once
        std::vector<Merged> merged;
    };
    const Case cases[] = {
        {"two fields of one part", {{"P", text, "a"}, {"P", reasoning, "b"}, {"P", text, "c"}, {"P", reasoning, "d"}},
         {{"P", text, "ac"}, {"P", reasoning, "bd"}}},
        {"a delta without a field stands apart", {{"P", none, "a"}, {"P", text, "b"}, {"P", none, "c"}},
         {{"P", none, "ac"}, {"P", text, "b"}}},
        {"the same field of two parts", {{"P", text, "a"}, {"Q", text, "b"}, {"P", text, "c"}},
         {{"P", text, "ac"}, {"Q", text, "b"}}},
        {"an empty field name is a field", {{"P", QString(), "a"}, {"P", none, "b"}},
         {{"P", QString(), "a"}, {"P", none, "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // This delta passes at once, so every delta of the case is held in one window.
        h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("first")));
        for (const auto& sent : c.sent)
            h.coalescer.receive(delta(QString::fromLatin1(sent.part), QString::fromLatin1(sent.delta), QStringLiteral("msg_1"), sent.field));
        h.clock.advance(150);
        // One more than the merged list, for the "first" delta.
        ASSERT_EQ(h.emitted.size(), c.merged.size() + 1);
        for (std::size_t i = 0; i < c.merged.size(); ++i) {
            const Merged& m = c.merged[i];
            EXPECT_EQ(h.emitted[i + 1].event,
                      delta(QString::fromLatin1(m.part), QString::fromLatin1(m.delta), QStringLiteral("msg_1"), m.field))
                << i;
        }
    }
}

// finish releases the held "b" and then ignores input: "late" never goes out, even after run.
// discard drops the held "b" and cancels its sleep.
TEST(DeltaCoalescer, FinishEmitsWhatIsPendingDiscardDropsItAndStopsTheTimer)
{
    {
        Harness h;
        h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("a")));
        h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("b")));
        h.coalescer.finish();
        EXPECT_EQ(h.deltas(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("late")));
        h.clock.run();
        EXPECT_EQ(h.emitted.size(), 2u);
    }
    {
        Harness h;
        h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("a")));
        h.coalescer.receive(delta(QStringLiteral("P"), QStringLiteral("b")));
        h.coalescer.discard();
        EXPECT_EQ(h.clock.pendingSleeps(), 0);
        h.clock.run();
        EXPECT_EQ(h.deltas(), QStringList{QStringLiteral("a")});
    }
}

// The same input is tried with a clean end and with a failure. Either way the held "bc" is emitted
// before the output ends, the output fails only when the input did, and no sleep is left. The
// empty token means nothing cancels.
TEST(CoalescedDeltas, InputEndOrFailureFlushesFirstThenEndsTheSameWay)
{
    for (const bool fails : {false, true}) {
        TestClock clock;
        auto [input, in] = AsyncStream<SidecarEvent>::make();
        StreamRecorder<SidecarEvent> output(coalescedDeltas(std::move(input), 150, clock.clock(), {}));
        in.yield(delta(QStringLiteral("P"), QStringLiteral("a")));
        in.yield(delta(QStringLiteral("P"), QStringLiteral("b")));
        in.yield(delta(QStringLiteral("P"), QStringLiteral("c")));
        if (fails)
            in.fail(std::runtime_error("connection reset"));
        else
            in.finish();
        ASSERT_TRUE(output.waitForEnd());
        ASSERT_EQ(output.values().size(), 2u);
        EXPECT_EQ(output.values()[1].properties.delta, QStringLiteral("bc"));
        EXPECT_EQ(output.failed(), fails);
        EXPECT_EQ(clock.pendingSleeps(), 0);
    }
}

// Cancelling the token drops the held "b", terminates the input as cancelled, and ends the output
// without an error after "a" alone.
TEST(CoalescedDeltas, ConsumerStoppingDropsPendingDeltasAndCancelsTheInput)
{
    TestClock clock;
    CancellationToken token;
    auto [input, in] = AsyncStream<SidecarEvent>::make();
    bool inputCancelled = false;
    // Records whether the input's termination came from cancellation rather than from an end.
    in.onTermination([&] { inputCancelled = in.isCancelled(); });
    StreamRecorder<SidecarEvent> output(coalescedDeltas(std::move(input), 150, clock.clock(), token));
    in.yield(delta(QStringLiteral("P"), QStringLiteral("a")));
    in.yield(delta(QStringLiteral("P"), QStringLiteral("b")));
    ASSERT_TRUE(output.waitForCount(1));
    // Lets the coalescer take "b" and register its sleep before the sleeps are counted.
    drainEventLoop();
    EXPECT_EQ(clock.pendingSleeps(), 1);
    token.cancel();
    EXPECT_TRUE(inputCancelled);
    EXPECT_EQ(clock.pendingSleeps(), 0);
    // Running the clock after the cancel shows that no timer is left to release "b".
    clock.run();
    ASSERT_TRUE(output.waitForEnd());
    EXPECT_EQ(output.values().size(), 1u);
    EXPECT_FALSE(output.failed());
}

// Checks the request line and headers, then the parsing of frames: invalid JSON and a JSON array
// are dropped without ending the stream, and frames split across writes are joined again.
TEST_F(SidecarEventStreamTest, ReadsTheGlobalEventStreamAndParsesEveryEvent)
{
    TestEngineServer engine;
    StreamRecorder<SidecarEvent> events(SidecarEventStream::live().connect(engine.descriptor(), {}));
    ASSERT_TRUE(engine.waitForEventStream());
    const auto request = engine.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/global/event");
    EXPECT_EQ(request.header("authorization"), engine.authHeader());
    // Only the global stream is requested; each event carries its own directory, as got[1] shows.
    EXPECT_FALSE(request.hasHeader("x-opencode-directory"));

    engine.sendEvent(TestEngineServer::event(QStringLiteral("session.created"),
                                             QJsonObject{{QStringLiteral("sessionID"), QStringLiteral("ses_1")}},
                                             QStringLiteral("/p")));
    engine.sendRaw("data: {not json\n\ndata: [1,2]\n\n");
    // A delta whose Cyrillic text is cut inside a character, and a frame cut inside its prefix.
    const QByteArray frame = "data: " + TestEngineServer::deltaEvent(QStringLiteral("ses_1"), QStringLiteral("msg_1"),
                                                                     QStringLiteral("prt_1"), QStringLiteral("Привет"),
                                                                     QStringLiteral("text"), QStringLiteral("/p"))
                             + "\n\n";
    // The cut falls one byte after the start of the two searched bytes, so the first write ends
    // inside a multi-byte UTF-8 sequence that the reader must keep until the rest arrives.
    const qsizetype cut = frame.indexOf("\xD0\xB8") + 1;
    engine.sendRaw(frame.left(cut));
    // Waiting here makes sure the partial write is read on its own before the remainder is sent.
    ASSERT_TRUE(events.waitForCount(2));
    // Completes the delta frame and begins the next frame's "data:" prefix with "da", which the
    // following write finishes.
    engine.sendRaw(frame.mid(cut) + "da");
    // This frame ends with CRLF CRLF instead of two line feeds, and it must still be accepted.
    engine.sendRaw("ta: " + TestEngineServer::statusEvent(QStringLiteral("ses_1"), QStringLiteral("idle")) + "\r\n\r\n");
    ASSERT_TRUE(events.waitForCount(4));

    const auto& got = events.values();
    EXPECT_EQ(got[0].type, QStringLiteral("server.connected"));
    EXPECT_FALSE(got[0].directory.has_value());
    EXPECT_EQ(got[1].type, QStringLiteral("session.created"));
    EXPECT_EQ(got[1].directory, QStringLiteral("/p"));
    // Equality with the helper's defaults shows the text and identifiers came through the split
    // unchanged.
    EXPECT_EQ(got[2], delta(QStringLiteral("prt_1"), QStringLiteral("Привет")));
    EXPECT_EQ(got[3].properties.status->type, QStringLiteral("idle"));

    // A clean end from the server ends the stream without failure.
    engine.endEventStreams();
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_FALSE(events.failed());
}

// Resumes on a later turn of the event loop, as the app's event loop effect does after each event.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// The most a loopback connection can hold between a sender and a reader that has stopped reading:
// the largest receive buffer the system grants a socket, plus a send buffer.
qint64 socketBuffersBytes()
{
    qint64 low = 0;
    qint64 initial = 0;
    // Begins at 32 MiB; the read replaces it with the third field of tcp_rmem, which holds the
    // maximum receive buffer after the minimum and the default.
    qint64 largest = 32 * 1024 * 1024;
    std::ifstream("/proc/sys/net/ipv4/tcp_rmem") >> low >> initial >> largest;
    // The extra 4 MiB stands for the sender's send buffer.
    return largest + 4 * 1024 * 1024;
}

TEST_F(SidecarEventStreamTest, ASlowConsumerGetsEveryEventOfAFastStreamInOrderWhileTheSenderWaitsForIt)
{
    // Turns of a status and two long deltas, far more than the reader may hold: what it does not
    // hold must wait in the socket, so the sender cannot finish while the consumer lags behind.
    const qint64 mayHold = socketBuffersBytes() + 8 * 1024 * 1024;
    // Each text is unique per turn and half: turn 3, half 'a' gives "3a" followed by 6000 'x', so
    // a misordered text shows up.
    const auto piece = [](int turn, char half) {
        return QString::number(turn) + QLatin1Char(half) + QString(6000, QLatin1Char('x'));
    };
    QByteArray body;
    std::vector<qint64> endOfTurn;
    int turns = 0;
    // The body grows to at least three times mayHold, so a reader that took it all into memory
    // would let the sender finish with far more than mayHold still unconsumed.
    for (; body.size() < 3 * mayHold; ++turns) {
        const QString session = QStringLiteral("ses_%1").arg(turns);
        body += "data: " + TestEngineServer::statusEvent(session, QStringLiteral("busy"), QStringLiteral("/p")) + "\n\n";
        // Offset just past each turn's status frame; the consumer looks up its status count here
        // to learn how many body bytes follow the status it is handling.
        endOfTurn.push_back(body.size());
        for (const char half : {'a', 'b'})
            body += "data: "
                    + TestEngineServer::deltaEvent(session, QStringLiteral("msg_1"), QStringLiteral("prt_1"),
                                                   piece(turns, half), QStringLiteral("text"), QStringLiteral("/p"))
                    + "\n\n";
    }

    // What arrives is checked as it arrives, against "|" and the two texts of each turn in order
    // (merged deltas keep their texts' order), so the test holds no second copy of the stream.
    struct Seen {
        std::function<QString(int, char)> piece;
        int turn = 0;
        QString want;
        bool inOrder = true;
        qint64 leftWhenTheSenderFinished = -1;
        bool ended = false;
        bool failed = false;

        // Accepts slices of any size: each status gives "|" and each delta its text, and a merged
        // delta is one longer slice, so matching runs over the concatenation. For example, one
        // merged slice may cover both halves of turn 0 after its "|". After the first mismatch
        // inOrder stays false and the rest is ignored.
        void take(QStringView got)
        {
            while (inOrder && !got.isEmpty()) {
                // An empty want means the previous turn matched in full, so the next turn's text
                // is built and counted as begun.
                if (want.isEmpty()) {
                    want = QLatin1Char('|') + piece(turn, 'a') + piece(turn, 'b');
                    ++turn;
                }
                // Only the overlap is compared. What is left of got carries into the next turn,
                // and what is left of want waits for the next slice.
                const qsizetype n = std::min(got.size(), want.size());
                inOrder = got.first(n) == QStringView(want).first(n);
                got = got.sliced(n);
                want.remove(0, n);
            }
        }
    };
    // Shared so that the state outlives both the test body and the coroutine, whichever finishes
    // last.
    auto seen = std::make_shared<Seen>();
    seen->piece = piece;
    LoopbackStreamServer engine(body);
    CancellationToken token;
    // The coroutine lambda captures nothing and takes everything as parameters: parameters are
    // copied into the coroutine frame, while captures would live in the temporary lambda object
    // that is destroyed at the end of this statement while the coroutine is still suspended.
    [](AsyncStream<SidecarEvent> events, const LoopbackStreamServer* sender, std::vector<qint64> ends, qint64 total,
       std::shared_ptr<Seen> out) -> QCoro::Task<> {
        try {
            std::size_t statuses = 0;
            while (auto event = co_await events.next()) {
                if (event->type == QLatin1String("session.status")) {
                    out->take(u"|");
                    // The first status handled after the sender finished records how many body
                    // bytes follow it. The index is clamped to the last turn.
                    if (sender->finished() && out->leftWhenTheSenderFinished < 0)
                        out->leftWhenTheSenderFinished = total - ends[std::min(statuses, ends.size() - 1)];
                    ++statuses;
                } else {
                    // A delta with no text yields "?", which makes the comparison fail.
                    out->take(event->properties.delta.value_or(QStringLiteral("?")));
                }
                // Yielding one event-loop turn per event keeps the consumer slower than the socket
                // delivers.
                co_await NextEventLoopTurn{};
            }
        } catch (...) {
            out->failed = true;
        }
        // Only zero or a value already recorded can remain, so the final bound check is always
        // meaningful.
        if (out->leftWhenTheSenderFinished < 0)
            out->leftWhenTheSenderFinished = 0; // it finished after the last turn had arrived
        out->ended = true;
    }(coalescedDeltas(SidecarEventStream::live().connect(engine.descriptor(), token), 150, Clock::live(), token),
      &engine, endOfTurn, body.size(), seen);

    // Allows up to 600000 ms for the whole body to pass through.
    ASSERT_TRUE(waitUntil([&] { return seen->ended; }, 600000));
    EXPECT_FALSE(seen->failed);
    EXPECT_TRUE(seen->inOrder) << "out of order in turn " << seen->turn;
    // Every turn was begun, and the empty want shows the last one was completed exactly.
    EXPECT_EQ(seen->turn, turns);
    EXPECT_TRUE(seen->want.isEmpty());
    // The sender finished only once the consumer had nearly caught up; without a bound it finishes
    // as soon as the reader has taken the whole body into memory.
    EXPECT_LE(seen->leftWhenTheSenderFinished, mayHold) << "of " << body.size() << " bytes";
}

// A 503 answer ends the stream with an EventStreamError carrying that status. In the second block,
// a partial frame followed by a dropped connection yields no event for the cut frame.
TEST_F(SidecarEventStreamTest, FailuresEndTheStreamWithTheReadersError)
{
    {
        TestEngineServer engine;
        engine.failEventStreams(503);
        StreamRecorder<SidecarEvent> events(SidecarEventStream::live().connect(engine.descriptor(), {}));
        ASSERT_TRUE(events.waitForEnd());
        const auto* error = events.errorAs<EventStreamError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->status(), 503);
    }
    {
        TestEngineServer engine;
        StreamRecorder<SidecarEvent> events(SidecarEventStream::live().connect(engine.descriptor(), {}));
        // Waits for the first event so the stream is open before the partial frame is sent.
        ASSERT_TRUE(events.waitForCount(1));
        engine.sendRaw("data: {\"payload\":{\"type\":\"session.idle\",\"prop");
        engine.dropEventStreams();
        ASSERT_TRUE(events.waitForEnd());
        EXPECT_EQ(events.values().size(), 1u); // the cut event is not delivered
        // A chunked body cut by the peer ends as an error or, depending on Qt's timing, as its end.
        if (events.failed()) {
            const auto* error = events.errorAs<EventStreamError>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind(), EventStreamError::Kind::transport);
        }
    }
}

// The engine answers with a 307 pointing to a server that would serve a valid stream. The stream
// must end with badServerResponse and status 307, and the auth header must never reach the other
// server.
TEST_F(SidecarEventStreamTest, RedirectIsNotFollowedSoTheCredentialsStayWithTheEngine)
{
    TestHttpServer engine;
    TestHttpServer elsewhere;
    elsewhere.enqueue("GET", "/global/event", TestHttpServer::eventStream({{0, "data: {}\n\n"}}, false));
    engine.enqueue("GET", "/global/event",
                   TestHttpServer::redirect(307, elsewhere.baseUrl().resolved(QUrl(QStringLiteral("global/event"))).toEncoded()));
    SidecarRuntimeDescriptor descriptor;
    descriptor.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(engine.port()));
    descriptor.authHeader = QStringLiteral("Basic b3BlbmNvZGU6c2VjcmV0");

    StreamRecorder<SidecarEvent> events(SidecarEventStream::live().connect(descriptor, {}));
    ASSERT_TRUE(events.waitForEnd());
    const auto* error = events.errorAs<EventStreamError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), EventStreamError::Kind::badServerResponse);
    EXPECT_EQ(error->status(), 307);
    // Draining first lets any follow-up request reach the other server before the requests are
    // counted.
    drainEventLoop();
    EXPECT_EQ(engine.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// The first delta passes at once and the other four are held. Cancelling closes the connection and
// drops them, so running the clock afterwards emits nothing more.
TEST_F(SidecarEventStreamTest, CancellingTheMergedStreamDropsTheConnection)
{
    TestEngineServer engine;
    TestClock clock;
    CancellationToken token;
    StreamRecorder<SidecarEvent> events(
        coalescedDeltas(SidecarEventStream::live().connect(engine.descriptor(), token), 150, clock.clock(), token));
    // The first event shows the connection is up before any deltas are sent.
    ASSERT_TRUE(events.waitForCount(1));
    for (int i = 0; i < 5; ++i)
        engine.sendEvent(TestEngineServer::deltaEvent(QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("p"),
                                                      QString::number(i)));
    ASSERT_TRUE(events.waitForCount(2));
    token.cancel();
    EXPECT_TRUE(engine.http().waitForAllClosed());
    clock.run();
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.values().size(), 2u);
}

namespace {

// Reducer state: events in arrival order, and ended once the effect reports that the stream ended.
struct StreamState {
    std::vector<SidecarEvent> events;
    bool ended = false;
};
struct OpenStream {};
struct Received {
    SidecarEvent event;
};
struct StreamEnded {};
struct CloseStream {};
using StreamAction = std::variant<OpenStream, Received, StreamEnded, CloseStream>;
enum class StreamCancelID { eventStream };

// The reducer's way of reading the engine: one long-lived effect under a cancellation id.
Effect<StreamAction> streamReducer(StreamState& state, const StreamAction& action, SidecarRuntimeDescriptor descriptor)
{
    // Starts an effect that reads the coalesced stream on the effect context's token and clock and
    // forwards each event as Received. The catch means StreamEnded is sent after a failure just as
    // after a clean end. The effect is registered under the single cancel id.
    if (std::holds_alternative<OpenStream>(action)) {
        return Effect<StreamAction>::run([descriptor](Send<StreamAction> send, EffectContext context) -> QCoro::Task<> {
                   auto events = coalescedDeltas(SidecarEventStream::live().connect(descriptor, context.token), 150,
                                                 context.clock, context.token);
                   try {
                       while (auto event = co_await events.next())
                           send(Received{std::move(*event)});
                   } catch (...) {
                   }
                   send(StreamEnded{});
               })
            .cancellable(StreamCancelID::eventStream, CancelInFlight::yes);
    }
    // Received appends and StreamEnded marks the end. CloseStream cancels the effect by its id,
    // and the test below shows that this closes the connection.
    if (const auto* received = std::get_if<Received>(&action))
        state.events.push_back(received->event);
    else if (std::holds_alternative<StreamEnded>(action))
        state.ended = true;
    else if (std::holds_alternative<CloseStream>(action))
        return Effect<StreamAction>::cancel(StreamCancelID::eventStream);
    return Effect<StreamAction>::none();
}

} // namespace

// The store runs on a TestClock. The first event is the connection event, the delta "0" passes at
// once, and "1" to "3" are held until the store's clock moves 150 ms.
TEST_F(SidecarEventStreamTest, StoreEffectReadsMergedEventsOnTheStoreClockAndCancelDropsTheConnection)
{
    TestEngineServer engine;
    TestClock clock;
    const SidecarRuntimeDescriptor descriptor = engine.descriptor();
    Store<StreamState, StreamAction> store(
        StreamState{}, [descriptor](StreamState& s, const StreamAction& a) { return streamReducer(s, a, descriptor); },
        clock.clock());
    store.send(OpenStream{});
    ASSERT_TRUE(waitUntil([&] { return store.state().events.size() == 1; }));
    for (int i = 0; i < 4; ++i)
        engine.sendEvent(TestEngineServer::deltaEvent(QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("p"),
                                                      QString::number(i)));
    // Waiting for the pending sleep makes sure the merge timer is registered on the store's clock
    // before the clock is advanced.
    ASSERT_TRUE(waitUntil([&] { return store.state().events.size() == 2 && clock.pendingSleeps() == 1; }));
    // No real time passes: the merge window closes when the store's clock says so.
    clock.advance(150);
    ASSERT_TRUE(waitUntil([&] { return store.state().events.size() == 3; }));
    EXPECT_EQ(store.state().events[1].properties.delta, QStringLiteral("0"));
    EXPECT_EQ(store.state().events[2].properties.delta, QStringLiteral("123"));

    // After CloseStream the connection closes, a status sent later is not delivered, StreamEnded
    // never arrives, and no effect is left running.
    store.send(CloseStream{});
    EXPECT_TRUE(engine.http().waitForAllClosed());
    engine.sendEvent(TestEngineServer::statusEvent(QStringLiteral("s"), QStringLiteral("idle")));
    drainEventLoop();
    EXPECT_EQ(store.state().events.size(), 3u);
    EXPECT_FALSE(store.state().ended); // nothing is delivered after cancellation
    EXPECT_EQ(store.runningEffectCount(), 0);
}

} // namespace sidecar_event_stream_tests
