/*
 * Tests the Store's effects with a small reducer over nine actions: immediate and queued sends,
 * merges, cancellable effects with and without cancel-in-flight, effects that cancel themselves,
 * and handles that finish only with every effect they cause. TestClock moves sleeps forward only
 * when a test calls advance, so timing is deterministic. TestStore checks the state change of each
 * sent or received action and reports unasserted actions and effects still running. The last tests
 * check TestStore's failure messages and that a state diff hides the secret field.
 */
#include "State/FieldList.h"
#include "State/Store.h"
#include "TestStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace store_tests {

namespace {

// Two cancel ids: timer is shared by several actions so one can cancel another, and loop is used
// by the long-running effects.
enum class ExampleCancelID { timer, loop };

// caseName names the action in failure messages; with a field list the fields follow, as in
// "tick{value: 1}".
struct Start {
    static constexpr const char* caseName = "start";
    bool operator==(const Start&) const = default;
};
struct Tick {
    static constexpr const char* caseName = "tick";
    int value = 0;
    bool operator==(const Tick&) const = default;
    // The field list lets messages print Tick's value.
    static constexpr auto fieldList() { return FieldSet{fieldlist::field("value", &Tick::value)}; }
};
struct Stop {
    static constexpr const char* caseName = "stop";
    bool operator==(const Stop&) const = default;
};
struct Echo {
    static constexpr const char* caseName = "echo";
    int value = 0;
    bool operator==(const Echo&) const = default;
};
struct StartTimer {
    static constexpr const char* caseName = "startTimer";
    qint64 ms = 0;
    bool operator==(const StartTimer&) const = default;
};
struct Fired {
    static constexpr const char* caseName = "fired";
    int generation = 0;
    bool operator==(const Fired&) const = default;
};
struct CancelThenRun {
    static constexpr const char* caseName = "cancelThenRun";
    bool operator==(const CancelThenRun&) const = default;
};
struct SelfCancel {
    static constexpr const char* caseName = "selfCancel";
    bool operator==(const SelfCancel&) const = default;
};
struct Chain {
    static constexpr const char* caseName = "chain";
    int depth = 0;
    bool operator==(const Chain&) const = default;
};

using Action = std::variant<Start, Tick, Stop, Echo, StartTimer, Fired, CancelThenRun, SelfCancel, Chain>;

struct State {
    int count = 0;
    std::vector<int> log;
    int timerGeneration = 0;
    QString apiToken;
    bool operator==(const State&) const = default;
    // apiToken is listed as secret, so a diff names nothing of its value.
    static constexpr auto fieldList()
    {
        return FieldSet{fieldlist::field("count", &State::count), fieldlist::field("log", &State::log),
                          fieldlist::field("timerGeneration", &State::timerGeneration),
                          fieldlist::secret("apiToken", &State::apiToken)};
    }
};

using E = Effect<Action>;

// A small reducer exercising every effect form the app's reducer relies on.
E reduce(State& state, const Action& action)
{
    if (std::holds_alternative<Start>(action)) {
        // Sends synchronously when it starts: must be queued, not reduced re-entrantly.
        return E::run([](Send<Action> send, EffectContext) -> QCoro::Task<> {
            send(Tick{1});
            send(Tick{2});
            co_return;
        });
    }
    if (auto* tick = std::get_if<Tick>(&action)) {
        state.count += 1;
        state.log.push_back(tick->value);
        return E::none();
    }
    if (auto* echo = std::get_if<Echo>(&action)) {
        state.log.push_back(echo->value);
        // Echo logs its own value and then sends two Ticks in order: Echo{3} sends Tick{30}, then
        // Tick{31}.
        return E::merge(E::send(Tick{echo->value * 10}), E::send(Tick{echo->value * 10 + 1}));
    }
    if (auto* start = std::get_if<StartTimer>(&action)) {
        // The generation is bumped in the state and captured, so the Fired action names the timer
        // it came from.
        const int generation = ++state.timerGeneration;
        const qint64 ms = start->ms;
        return E::run([generation, ms](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                   co_await context.sleep(ms);
                   send(Fired{generation});
               })
            .cancellable(ExampleCancelID::timer, CancelInFlight::yes);
    }
    if (auto* fired = std::get_if<Fired>(&action)) {
        // Logged as 100 plus the generation: Fired{2} logs 102.
        state.log.push_back(100 + fired->generation);
        return E::none();
    }
    if (std::holds_alternative<Stop>(action))
        return E::cancel(ExampleCancelID::timer);
    if (std::holds_alternative<CancelThenRun>(action)) {
        // The first child cancels the running timer before the second child registers a new one.
        return E::merge(E::cancel(ExampleCancelID::timer),
                        E::run([](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                            co_await context.sleep(1000);
                            send(Fired{99});
                        }).cancellable(ExampleCancelID::timer));
    }
    if (std::holds_alternative<SelfCancel>(action)) {
        return E::run([](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                   co_await context.sleep(10);
                   send(Stop{}); // the reducer cancels this very effect
                   send(Tick{7}); // dropped
               })
            .cancellable(ExampleCancelID::timer);
    }
    if (auto* chain = std::get_if<Chain>(&action)) {
        state.log.push_back(chain->depth);
        // Each step schedules the next 500 ms later, up to depth 3: the log grows to 0, 1, 2, 3
        // over 1500 ms.
        if (chain->depth >= 3)
            return E::none();
        const int next = chain->depth + 1;
        return E::run([next](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            co_await context.sleep(500);
            send(Chain{next});
        });
    }
    return E::none();
}

} // namespace

TEST(Store, SendFromEffectWhileReducingIsQueuedInOrder)
{
    TestClock clock;
    Store<State, Action> store(State{}, reduce, clock.clock());
    QObject view;
    int notifications = 0;
    // The log observer runs once at once and again when the log has changed.
    store.observe(&view, [](const State& s) { return s.log; }, [&](const std::vector<int>&) { ++notifications; });
    store.send(Start{});
    // Both Ticks from Start's effect are reduced before send returns, since the test clock never
    // advances here.
    EXPECT_EQ(store.state().log, (std::vector<int>{1, 2}));
    EXPECT_EQ(store.state().count, 2);
    EXPECT_EQ(notifications, 2); // once at once, once for the whole drain
}

TEST(Store, EffectSendIsDeliveredBeforeLaterQueuedActions)
{
    TestClock clock;
    Store<State, Action> store(State{}, [](State& s, const Action& a) -> E {
        if (std::holds_alternative<Start>(a)) {
            // Queue Tick{5} behind, then Echo's immediate sends must still come before it.
            return E::merge(E::run([](Send<Action> send, EffectContext) -> QCoro::Task<> {
                send(Tick{5});
                co_return;
            }),
                            E::send(Echo{3}));
        }
        return reduce(s, a);
    }, clock.clock());
    store.send(Start{});
    // Echo{3} comes right after Start, its own sends right after it, then the queued Tick{5}.
    EXPECT_EQ(store.state().log, (std::vector<int>{3, 30, 31, 5}));
}

TEST(Store, CancelInFlightReplacesRunningEffect)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    // The closure states the expected change; TestStore compares it with the reduced state.
    store.send(StartTimer{2000}, [](State& s) { s.timerGeneration = 1; });
    clock.advance(1000);
    // At 1000 ms the second timer cancels the first, whose deadline was 2000 ms.
    store.send(StartTimer{2000}, [](State& s) { s.timerGeneration = 2; });
    // At 2500 ms the first timer's deadline has passed and nothing has arrived.
    clock.advance(1500);
    EXPECT_EQ(store.pendingReceived(), 0u); // the first timer was cancelled
    // At 3000 ms the second timer, started at 1000 with 2000 ms, fires.
    clock.advance(500);
    store.receive(Fired{2}, [](State& s) { s.log = {102}; });
    EXPECT_EQ(store.runningEffects(), 0);
}

TEST(Store, FinishingOldEffectLeavesNewerRegistrationAlone)
{
    TestClock clock;
    // Without cancel-in-flight both run; the older one ending must not unregister the newer one.
    auto reducer = [](State& s, const Action& a) -> E {
        if (auto* start = std::get_if<StartTimer>(&a)) {
            const int generation = ++s.timerGeneration;
            const qint64 ms = start->ms;
            return E::run([generation, ms](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                       co_await context.sleep(ms);
                       send(Fired{generation});
                   })
                .cancellable(ExampleCancelID::timer, CancelInFlight::no);
        }
        return reduce(s, a);
    };
    TestStore<State, Action> store(State{}, reducer, clock.clock());
    // Timers of 100 ms and 1000 ms run side by side under the same id.
    store.send(StartTimer{100}, [](State& s) { s.timerGeneration = 1; });
    store.send(StartTimer{1000}, [](State& s) { s.timerGeneration = 2; });
    clock.advance(100);
    store.receive(Fired{1}, [](State& s) { s.log = {101}; });
    // The newer effect is still registered: cancelling the id stops it.
    store.send(Stop{});
    // Well past the second timer's 1000 ms deadline, nothing arrives.
    clock.advance(2000);
    EXPECT_EQ(store.pendingReceived(), 0u);
    EXPECT_EQ(store.runningEffects(), 0);
}

TEST(Store, EffectCanCancelItselfFromItsOwnSend)
{
    TestClock clock;
    Store<State, Action> store(State{}, reduce, clock.clock());
    // The effect sleeps 10 ms, then sends Stop, which cancels it, and then Tick{7}.
    store.send(SelfCancel{});
    clock.advance(10);
    EXPECT_TRUE(store.state().log.empty()); // Tick{7} after the self-cancel is dropped
    // runningEffectCount() on the plain Store matches runningEffects() on TestStore.
    EXPECT_EQ(store.runningEffectCount(), 0);
}

TEST(Store, SendAfterCancelIsDropped)
{
    TestClock clock;
    // The Send is kept outside the effect so that it can be called after the cancel.
    std::optional<Send<Action>> captured;
    auto reducer = [&captured](State& s, const Action& a) -> E {
        if (std::holds_alternative<Start>(a)) {
            return E::run([&captured](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                       captured = send;
                       // The long sleep keeps the effect running until it is cancelled.
                       co_await context.sleep(100000);
                   })
                .cancellable(ExampleCancelID::loop);
        }
        if (std::holds_alternative<Stop>(a))
            return E::cancel(ExampleCancelID::loop);
        return reduce(s, a);
    };
    Store<State, Action> store(State{}, reducer, clock.clock());
    store.send(Start{});
    ASSERT_TRUE(captured.has_value());
    store.send(Stop{});
    EXPECT_TRUE(captured->isCancelled());
    (*captured)(Tick{1});
    EXPECT_EQ(store.state().count, 0);
    EXPECT_EQ(store.runningEffectCount(), 0);
}

TEST(Store, SleepCompletesUnderTestClockAndFailsAtOnceWhenCancelled)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.send(StartTimer{2000}, [](State& s) { s.timerGeneration = 1; });
    // The timer's sleep is the only sleep waiting on the clock.
    EXPECT_EQ(clock.pendingSleeps(), 1);
    clock.advance(1999);
    EXPECT_EQ(store.pendingReceived(), 0u);
    clock.advance(1);
    store.receive(Fired{1}, [](State& s) { s.log = {101}; });

    // The second timer is cancelled before the clock moves at all.
    store.send(StartTimer{2000}, [](State& s) { s.timerGeneration = 2; });
    store.send(Stop{});
    // The sleep ended at once: nothing waits on the clock and nothing runs.
    EXPECT_EQ(clock.pendingSleeps(), 0);
    EXPECT_EQ(store.runningEffects(), 0);
}

TEST(Store, LiveSleepFailsAtOnceWhenCancelled)
{
    CancellationToken token;
    bool cancelled = false;
    bool done = false;
    auto waiter = [](CancellationToken t, bool* c, bool* d) -> QCoro::Task<> {
        try {
            // A live sleep of one minute that only the token can end within the test.
            co_await Clock::live().sleep(60'000, t);
        } catch (const CancellationError&) {
            *c = true;
        }
        *d = true;
    };
    // The coroutine runs until it suspends in the sleep; cancelling the token resumes it with
    // CancellationError before token.cancel() returns, with no event loop turn.
    auto task = waiter(token, &cancelled, &done);
    EXPECT_FALSE(done);
    token.cancel();
    EXPECT_TRUE(done);
    EXPECT_TRUE(cancelled);
}

TEST(Store, CancelInsideMergeAppliesBeforeNextSiblingStarts)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.send(StartTimer{1000}, [](State& s) { s.timerGeneration = 1; });
    // The merge cancels generation 1's timer, then registers its own timer, which fires Fired{99}
    // after 1000 ms.
    store.send(CancelThenRun{});
    clock.advance(1000);
    // Only the new child fires: the cancel did not hit it, and the old timer is gone.
    store.receive(Fired{99}, [](State& s) { s.log = {199}; });
    EXPECT_EQ(store.runningEffects(), 0);
}

TEST(Store, AwaitingHandleWaitsForTransitiveEffects)
{
    TestClock clock;
    Store<State, Action> store(State{}, reduce, clock.clock());
    // send returns a handle that finishes only when the action's effects, and the effects of what
    // they send, have ended.
    StoreTask task = store.send(Chain{0});
    EXPECT_FALSE(task.isFinished());
    bool awaited = false;
    auto waiter = [](StoreTask t, bool* flag) -> QCoro::Task<> {
        co_await t.finished();
        *flag = true;
    };
    auto pending = waiter(task, &awaited);
    // After 500 ms, Chain{1} has been reduced and has scheduled Chain{2}.
    clock.advance(500);
    EXPECT_EQ(store.state().log, (std::vector<int>{0, 1}));
    EXPECT_FALSE(task.isFinished());
    // Chain{2} comes at 1000 ms and Chain{3} at 1500 ms; depth 3 schedules nothing, so the handle
    // finishes.
    clock.advance(1000);
    EXPECT_EQ(store.state().log, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(awaited);
}

TEST(Store, CancellingHandleStopsEffectsOfThatAction)
{
    TestClock clock;
    Store<State, Action> store(State{}, reduce, clock.clock());
    StoreTask task = store.send(Chain{0});
    clock.advance(500);
    // The cancel lands after Chain{1} has scheduled Chain{2}, which never arrives.
    task.cancel();
    EXPECT_TRUE(task.isFinished());
    clock.advance(5000);
    EXPECT_EQ(store.state().log, (std::vector<int>{0, 1}));
}

TEST(Store, CancelAllLeavesNothingRunning)
{
    TestClock clock;
    Store<State, Action> store(State{}, reduce, clock.clock());
    store.send(StartTimer{5000});
    store.send(Chain{0});
    store.send(SelfCancel{});
    // Three effects are running: the timer, the first chain step and the self-cancelling sleep.
    EXPECT_EQ(store.runningEffectCount(), 3);
    store.cancelAll();
    EXPECT_EQ(store.runningEffectCount(), 0);
    EXPECT_EQ(clock.pendingSleeps(), 0);
    clock.advance(10000);
    // Only Chain{0}, reduced in the reducer itself, logged anything.
    EXPECT_EQ(store.state().log, (std::vector<int>{0})); // only what the reducer itself did
}

TEST(Store, CancellationAbortsNetworkReply)
{
    // A server that accepts and never answers: only cancellation can end the request.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    bool peerClosed = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // Each accepted socket gathers the request bytes and reports when the peer closes it.
        while (auto* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, [&request, socket] { request += socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, [&] { peerClosed = true; });
        }
    });

    QNetworkAccessManager manager;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/slow").arg(server.serverPort()));
    auto reducer = [&manager, url](State& s, const Action& a) -> E {
        if (std::holds_alternative<Start>(a)) {
            return E::run([&manager, url](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                       QNetworkReply* reply = manager.get(QNetworkRequest(url));
                       // Cancelling the token aborts the reply. The callback is removed after the
                       // await, so it cannot fire for a reply already finished.
                       const auto callback = context.token.onCancel([reply] { reply->abort(); });
                       co_await reply;
                       context.token.removeCallback(callback);
                       reply->deleteLater();
                       // Sends -1 for an aborted reply and 1 for any other outcome.
                       send(Tick{reply->error() == QNetworkReply::OperationCanceledError ? -1 : 1});
                   })
                .cancellable(ExampleCancelID::loop);
        }
        if (std::holds_alternative<Stop>(a))
            return E::cancel(ExampleCancelID::loop);
        return reduce(s, a);
    };
    // The live clock is used because the network reply needs real event-loop time.
    TestStore<State, Action> store(State{}, reducer, Clock::live());
    store.send(Start{});
    // Cancel only once the whole request has reached the server: a reply aborted before Qt sent it
    // may never have opened the connection this test watches.
    ASSERT_TRUE(store.runUntil([&] { return request.contains("\r\n\r\n"); }, 10000));
    store.send(Stop{});
    EXPECT_EQ(store.runningEffects(), 0);
    // The socket closing on the server's side shows that the abort reached the connection.
    EXPECT_TRUE(store.runUntil([&] { return peerClosed; }, 10000));
    EXPECT_EQ(store.pendingReceived(), 0u); // the aborted request delivered nothing
}

TEST(TestStoreDescribe, DiffRedactsSecrets)
{
    State a;
    State b;
    b.apiToken = QStringLiteral("sk-live-123");
    b.count = 2;
    // The diff names the changed count but not the secret token's value.
    const QString diff = testing_describe::diff(a, b);
    EXPECT_TRUE(diff.contains(QStringLiteral("count")));
    EXPECT_FALSE(diff.contains(QStringLiteral("sk-live-123")));
}

TEST(TestStoreModes, NonExhaustiveSkipsUnmatchedActions)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.setExhaustive(false);
    store.send(Start{});
    // Tick{1} is skipped (reduced without assertion); Tick{2} is matched; only the asserted field is checked.
    store.receive(Tick{2}, [](State& s) { s.count = 2; });
    EXPECT_EQ(store.state().log, (std::vector<int>{1, 2}));
}

TEST(TestStoreChecks, ReportsUnassertedActionsRunningEffectsAndStateDiffs)
{
    TestClock clock;
    // An action an effect sent but the test never received.
    auto unasserted = [&] {
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        store.send(Start{});
        store.receive(Tick{1}, [](State& s) {
            s.count = 1;
            s.log = {1};
        });
        // Tick{2} is left unasserted.
    };
    // Tick{2} is still queued when the store is destroyed, and TestStore reports it.
    EXPECT_NONFATAL_FAILURE(unasserted(), "Unasserted received action");

    // An effect still running at the end...
    auto running = [&](bool skip) {
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        store.send(StartTimer{1000}, [](State& s) { s.timerGeneration = 1; });
        if (skip)
            store.skipInFlightEffects();
    };
    EXPECT_NONFATAL_FAILURE(running(false), "still running");
    // After skipInFlightEffects the running timer is not reported.
    running(true); // ...unless the test says so.

    // A wrong expectation names the field that differs.
    auto wrongState = [&] {
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        store.send(Tick{4}, [](State& s) {
            s.count = 1;
            s.log = {5};
        });
    };
    // Tick{4} logs 4, not the expected 5, and the message names the log field with both values.
    EXPECT_NONFATAL_FAILURE(wrongState(), "log: expected [5] but was [4]");

    // A receive that never comes fails after its bounded wait.
    auto neverReceived = [&] {
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        store.receive(Tick{1}, {}, 20);
    };
    EXPECT_NONFATAL_FAILURE(neverReceived(), "Timed out");
}

TEST(TestStoreChecks, AReceiveMismatchNamesBothCases)
{
    TestClock clock;
    auto mismatch = [&] {
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        store.send(Start{});
        store.receive(Fired{1});
        // Clearing the remaining actions leaves only the mismatch failure; EXPECT_NONFATAL_FAILURE
        // requires exactly one nonfatal failure.
        store.skipReceivedActions();
    };
    EXPECT_NONFATAL_FAILURE(mismatch(), "Expected to receive fired but received tick{value: 1}");

    auto byCase = [&] {
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        store.send(Start{});
        // receive<Stop>() matches by case only, ignoring field values.
        store.receive<Stop>();
        store.skipReceivedActions();
    };
    EXPECT_NONFATAL_FAILURE(byCase(), "Expected to receive stop but received tick{value: 1}");
}

TEST(TestStoreChecks, AnUnassertedActionIsNamedByItsCase)
{
    TestClock clock;
    auto unasserted = [&] {
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        // Echo{4} sends Tick{40} and Tick{41}, and both stay unasserted when the store ends.
        store.send(Echo{4}, [](State& s) { s.log = {4}; });
    };
    EXPECT_NONFATAL_FAILURE(unasserted(), "Unasserted received actions: tick{value: 40}, tick{value: 41}");
}

} // namespace store_tests
