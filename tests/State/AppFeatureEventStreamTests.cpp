/*
 * Drives the reducer's server-sent-event loop through a scripted stream and a manual clock. The
 * tests check that events arrive as SseEvent actions in order, and that an end or a failure yields
 * SseDisconnected and then a reconnect after eventStreamReconnectDelayMs. They also check that a
 * new SidecarStarted, a key change or cancelling the store stops the running loop. The fixture
 * swaps the reducer's event stream for ScriptedEventStream, whose feeds the tests fill with yield,
 * finish and fail, while TestClock decides when reconnect waits and delta windows end. Logging,
 * the re-read of the open chat after a reconnect and the merging of text deltas are checked
 * against the same harness.
 */
#include "AppFeatureTestSupport.h"
#include "AsyncTestHelpers.h"

#include "State/AppFeature+EventStream.h"
#include "State/AppFeature+Reconciliation.h"
#include "State/Store.h"
#include "TestEngineServer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace app_feature_event_stream_tests {

using namespace AppFeature;

namespace {

// Builds a bare event of the given type, addressed to ses_1 unless another session is passed;
// every other property keeps its default.
SidecarEvent event(const QString& type, const QString& sessionID = QStringLiteral("ses_1"))
{
    SidecarEvent e;
    e.type = type;
    e.properties.sessionID = sessionID;
    return e;
}

// Every delta built here shares message, part and field, so the delta test sees them all as text
// of one part.
SidecarEvent delta(const QString& text)
{
    SidecarEvent e = event(QStringLiteral("message.part.delta"));
    e.properties.messageID = QStringLiteral("msg_1");
    e.properties.partID = QStringLiteral("prt_1");
    e.properties.field = QStringLiteral("text");
    e.properties.delta = text;
    return e;
}

// Wraps an event in the action the loop sends for it, so expected and received SseEvent actions
// compare by their event.
actions::SseEvent received(SidecarEvent e)
{
    return actions::SseEvent{std::move(e)};
}

// reducer is built after engine, clock and stream by member order, which its initializer depends
// on because it reads stream.
struct EventStreamTest : ::testing::Test {
    AppFeatureHarness harness;
    TestClock clock;
    TestEngineServer engine;
    ScriptedEventStream stream;
    // Starts from the harness reducer and only swaps in the scripted stream's client, so every
    // connection the reducer opens lands in stream and is counted there.
    Reducer reducer = [this] {
        Reducer r = harness.reducer();
        r.eventStream = stream.client();
        return r;
    }();
    // Engine events are another concern's: here they are only counted.
    StubbedActions<actions::SseEvent, actions::ActiveSessionReconciled, actions::MessagesLoaded,
                   actions::PendingPromptsLoaded>
        stubs{reducer};

    // An engine that is up (descriptor from the test server, sidecarReady set) but with
    // sseConnected still false, so the first connection counts as coming from a disconnected
    // state.
    State running()
    {
        State state;
        state.runtimeDescriptor = engine.descriptor();
        state.sidecarReady = true;
        return state;
    }

    // Counts authorized GET requests for one session's messages; each re-read of an open chat
    // shows up here as one request.
    int messageReads(const QString& sessionID) const
    {
        int reads = 0;
        for (const auto& request : engine.authorizedRequests())
            if (request.method == "GET" && request.path == "/session/" + sessionID.toUtf8() + "/message")
                ++reads;
        return reads;
    }
};

TEST_F(EventStreamTest, TheLoopDeliversEventsInOrderAndReconnectsTwoSecondsAfterTheEnd)
{
    State initial = running();
    initial.selection = Selection::chat(QStringLiteral("ses_1"));
    AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
    store.setExhaustive(false); // the re-read's own answers are another concern's
    store.skipInFlightEffects();

    store.send(actions::SidecarStarted{engine.descriptor()});
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    // SidecarStarted opens exactly one connection, and it is opened for the same descriptor the
    // action carried.
    ASSERT_EQ(stream.count(), 1u);
    EXPECT_EQ(stream.last().descriptor, engine.descriptor());

    const SidecarEvent first = event(QStringLiteral("session.status"));
    const SidecarEvent second = event(QStringLiteral("message.updated"));
    const SidecarEvent third = event(QStringLiteral("session.idle"));
    // All three are queued before any is received, so the check is on the order in which the loop
    // hands them to the store.
    for (const SidecarEvent& e : {first, second, third})
        stream.last().feed.yield(e);
    store.receive(received(first));
    store.receive(received(second));
    store.receive(received(third));

    // A normal end of the feed is still reported as a disconnect.
    stream.last().feed.finish();
    store.receive(actions::SseDisconnected{}, [](State& s) { s.sseConnected = false; });

    // One millisecond short of the delay, running the event loop for 50 ms must not open a second
    // connection; the last millisecond does.
    clock.advance(eventStreamReconnectDelayMs - 1);
    store.runUntil([] { return false; }, 50);
    EXPECT_EQ(stream.count(), 1u);
    clock.advance(1);
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    EXPECT_EQ(stream.count(), 2u);
    const SidecarEvent later = event(QStringLiteral("session.updated"));
    stream.last().feed.yield(later);
    store.receive(received(later));
    // Three events from the first connection plus one from the second.
    EXPECT_EQ(stubs.count<actions::SseEvent>(), 4);

    // Each connection after a disconnected state re-reads the open chat once.
    if (reconcileSessionEffect(reducer, engine.descriptor(), QStringLiteral("ses_1"), QString(), 0, {}).isNone())
        GTEST_SKIP() << "the re-read of a session is not built yet";
    // Two reads are expected: one for the first connection and one after the reconnect; the extra
    // 100 ms then shows that no third read follows.
    ASSERT_TRUE(store.runUntil([&] { return messageReads(QStringLiteral("ses_1")) >= 2; }, 20000));
    store.runUntil([] { return false; }, 100);
    EXPECT_EQ(messageReads(QStringLiteral("ses_1")), 2);
}

TEST_F(EventStreamTest, AFailedStreamIsLoggedAndReconnectedSilently)
{
    CapturedLog log;
    AppFeatureTestStore store(running(), stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    store.send(actions::SidecarStarted{engine.descriptor()});
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    // A failing feed is reported as a disconnect, and its error text is logged with the SSE error
    // prefix.
    stream.last().feed.fail(std::runtime_error("connection reset"));
    store.receive(actions::SseDisconnected{}, [](State& s) { s.sseConnected = false; });
    EXPECT_TRUE(log.contains(QStringLiteral("[QueltCode] SSE error: connection reset")));

    clock.advance(eventStreamReconnectDelayMs);
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    // Lines logged from here on come from the second, reconnected loop.
    const qsizetype linesBefore = log.lines().size();
    stream.last().feed.yield(event(QStringLiteral("session.idle")));
    store.receive<actions::SseEvent>();
    stream.last().feed.fail(std::runtime_error("connection reset again"));
    store.receive(actions::SseDisconnected{}, [](State& s) { s.sseConnected = false; });
    // The reconnected loop itself logs nothing; only the handlers' own lines appear.
    for (const QString& line : log.lines().mid(linesBefore)) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("[QueltCode] SSE raw event"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("[QueltCode] SSE error"))) << line.toStdString();
    }
}

TEST_F(EventStreamTest, TheFirstLoopLogsItsFirstFiveAndEveryTenthEvent)
{
    CapturedLog log;
    AppFeatureTestStore store(running(), stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    store.send(actions::SidecarStarted{engine.descriptor()});
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    // All twenty-five events are queued first; event.15, for example, is neither among the first
    // five nor a multiple of ten, so it must not be logged.
    for (int i = 1; i <= 25; ++i)
        stream.last().feed.yield(event(QStringLiteral("event.%1").arg(i)));
    for (int i = 1; i <= 25; ++i)
        store.receive(received(event(QStringLiteral("event.%1").arg(i))));
    stream.last().feed.finish();
    store.receive(actions::SseDisconnected{}, [](State& s) { s.sseConnected = false; });

    QStringList expected;
    // The log number is the event's position in the loop, which here equals its suffix: #1 to #5,
    // then #10 and #20, while #30 is never reached.
    for (int i : {1, 2, 3, 4, 5, 10, 20})
        expected << QStringLiteral("[QueltCode] SSE raw event #%1: event.%1").arg(i);
    EXPECT_EQ(log.startingWith(QStringLiteral("[QueltCode] SSE raw event")), expected);
    EXPECT_TRUE(log.contains(QStringLiteral("[QueltCode] SSE stream ended after 25 events")));
}

TEST_F(EventStreamTest, ASecondSidecarStartedReplacesTheRunningLoop)
{
    AppFeatureTestStore store(running(), stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    store.send(actions::SidecarStarted{engine.descriptor()});
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    // Held so the replaced connection's feed can still be checked and fed after stream.last()
    // moves on to the new one.
    const auto firstFeed = stream.last().feed;

    store.send(actions::SidecarStarted{engine.descriptor()});
    // sseConnected is already true, so the new connection changes no state.
    store.receive(actions::SseConnected{});
    EXPECT_TRUE(firstFeed.isCancelled());
    // An event pushed into the cancelled feed must not reach the store; the next action received
    // is the new stream's event.
    firstFeed.yield(event(QStringLiteral("from.the.old.stream")));
    const SidecarEvent fresh = event(QStringLiteral("from.the.new.stream"));
    stream.last().feed.yield(fresh);
    store.receive(received(fresh));
}

TEST_F(EventStreamTest, ASidecarStartedCancelsAReconnectWait)
{
    AppFeatureTestStore store(running(), stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    // In a running state a disconnect schedules exactly one reconnect wait on the clock.
    store.send(actions::SseDisconnected{});
    EXPECT_EQ(clock.pendingSleeps(), 1);
    store.send(actions::SidecarStarted{engine.descriptor()});
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    // Passing the whole delay after the start opens no second connection, which shows the wait was
    // cancelled rather than left to fire.
    clock.advance(eventStreamReconnectDelayMs);
    store.runUntil([] { return false; }, 50);
    EXPECT_EQ(stream.count(), 1u);
}

TEST_F(EventStreamTest, ADisconnectDuringTheWaitRestartsIt)
{
    AppFeatureTestStore store(running(), stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    store.send(actions::SseDisconnected{});
    // At 1000 ms a second disconnect restarts the wait.
    clock.advance(1000);
    store.send(actions::SseDisconnected{});
    clock.advance(1500);
    // At 2500 ms from the first disconnect, but only 1500 ms from the second, nothing has
    // connected; 500 ms more completes the wait counted from the second disconnect, so the test
    // relies on a delay above 1500 and at most 2000 ms.
    store.runUntil([] { return false; }, 50);
    EXPECT_EQ(stream.count(), 0u);
    clock.advance(500);
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    EXPECT_EQ(stream.count(), 1u);
}

TEST_F(EventStreamTest, ADisconnectWithoutAnEngineWaitsForNothing)
{
    CapturedLog log;
    // A default State has no runtime descriptor, so the disconnect has no engine to reconnect to
    // and schedules no wait, though it still logs.
    State initial;
    initial.sseConnected = true;
    AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
    store.send(actions::SseDisconnected{}, [](State& s) { s.sseConnected = false; });
    EXPECT_EQ(clock.pendingSleeps(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[QueltCode] SSE disconnected")));
}

TEST_F(EventStreamTest, AConnectionWhileConnectedReReadsNothing)
{
    State initial = running();
    initial.selection = Selection::chat(QStringLiteral("ses_1"));
    initial.sseConnected = true;
    // The reducer is called directly, so the returned effect can be checked for being none without
    // a store running it.
    const Reducer plain = reducer;
    State state = initial;
    // Already connected: this connection is not a reconnect, so the open chat is not re-read.
    EXPECT_TRUE(plain(state, actions::SseConnected{}).isNone());
    // Without an open chat there is nothing to re-read either.
    State noChat = running();
    EXPECT_TRUE(plain(noChat, actions::SseConnected{}).isNone());
    // The flag is set even though no effect comes back.
    EXPECT_TRUE(noChat.sseConnected);
}

TEST_F(EventStreamTest, DeltasOfOnePartReachTheStoreMergedPerWindow)
{
    AppFeatureTestStore store(running(), stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    store.send(actions::SidecarStarted{engine.descriptor()});
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    // The first delta of the part passes straight through.
    stream.last().feed.yield(delta(QStringLiteral("a")));
    store.receive(received(delta(QStringLiteral("a"))));
    // b and c arrive 20 ms apart, both inside one window, and are held back, so only the a action
    // has been counted.
    stream.last().feed.yield(delta(QStringLiteral("b")));
    store.runUntil([] { return false; }, 20);
    clock.advance(20);
    stream.last().feed.yield(delta(QStringLiteral("c")));
    store.runUntil([] { return false; }, 20);
    EXPECT_EQ(stubs.count<actions::SseEvent>(), 1);
    // When the window ends, the held deltas leave as one action whose text is their concatenation.
    clock.advance(eventStreamDeltaWindowMs);
    store.receive(received(delta(QStringLiteral("bc"))));
}

// The live store: a key change made while an event is being handled stops the stream at once,
// even when the stream already holds more events.
TEST_F(EventStreamTest, EventsAfterAKeyChangeNeverReachTheReducer)
{
    PrivateHome home;
    RecordingSidecarClient sidecar;
    // A key change stops and starts the engine through sidecarClient, so a recording client counts
    // the stop.
    reducer.sidecarClient = sidecar.client(engine.descriptor());
    // The stream is prefilled, so all three events are already waiting when the first connection
    // opens.
    const SidecarEvent first = event(QStringLiteral("first"));
    *stream.prefill = {first, event(QStringLiteral("second")), event(QStringLiteral("third"))};

    std::vector<QString> handled;
    // The reducer closure needs the store to send into, so the pointer is set once the store
    // exists and before any action is sent.
    Store<State, Action>* storePointer = nullptr;
    const auto inner = StubbedActions<actions::SseEvent>(reducer).reducer();
    Store<State, Action> store(
        [] {
            State s;
            // Onboarding is marked done because a key change before onboarding does nothing.
            s.hasCompletedOnboarding = true;
            return s;
        }(),
        [&](State& state, const Action& action) {
            // Records every event that reaches the reducer and, on the first one, sends a key
            // change from inside the handler, re-entering the store.
            if (const auto* e = AppFeature::get_if<actions::SseEvent>(&action)) {
                handled.push_back(e->event.type);
                if (e->event.type == QStringLiteral("first"))
                    storePointer->send(actions::ProviderKeysChanged{});
            }
            return inner(state, action);
        },
        clock.clock());
    storePointer = &store;

    store.send(actions::SidecarStarted{engine.descriptor()});
    // The restart after the key change opens a second connection.
    ASSERT_TRUE(waitUntil([&] { return stream.count() == 2 && store.state().sidecarReady; }, 20000));
    drainEventLoop();
    // second and third were already in the stream, but the cancelled loop never handed them on.
    EXPECT_EQ(handled, std::vector<QString>{QStringLiteral("first")});
    EXPECT_TRUE(stream.connections->front().feed.isCancelled());
    EXPECT_EQ(sidecar.records->stops, 1);
    // Stops the restarted connection's loop and any other running effect before the store goes
    // away.
    store.cancelAll();
}

// At quit the shell cancels every effect of the store before the network goes away.
TEST_F(EventStreamTest, CancellingTheStoreEndsTheLoopAndTheReconnect)
{
    Store<State, Action> store(running(), stubs.reducer(), clock.clock());
    store.send(actions::SidecarStarted{engine.descriptor()});
    ASSERT_EQ(stream.count(), 1u);
    store.send(actions::SseDisconnected{});
    // The reconnect wait is still running as an effect at this point.
    EXPECT_GT(store.runningEffectCount(), 0);
    store.cancelAll();
    EXPECT_TRUE(stream.last().feed.isCancelled());
    // Even after the full delay, the cancelled wait opens no new connection.
    clock.advance(eventStreamReconnectDelayMs);
    drainEventLoop();
    EXPECT_EQ(stream.count(), 1u);
    // Polled until every effect, including the cancelled loop and wait, has ended.
    EXPECT_TRUE(waitUntil([&] { return store.runningEffectCount() == 0; }));
}

} // namespace

} // namespace app_feature_event_stream_tests
