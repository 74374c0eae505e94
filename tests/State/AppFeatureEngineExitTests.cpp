// The engine ending by itself: the banner says so, the engine is started again once, and a second
// end within a minute is left standing until the user acts.

#include "AppFeatureTestSupport.h"

#include "State/AppFeature+EngineExit.h"

#include "Async/AsyncEvent.h"

#include <gtest/gtest.h>

#include <map>

namespace app_feature_engine_exit_tests {

using namespace AppFeature;

namespace {

// Engines that start at once (pids 101, 102, …) and end when the test ends them.
struct MortalEngines {
    struct Engine {
        AsyncEvent ended;
        std::optional<SidecarExit> exit;
    };
    // The map and the start count sit behind shared pointers, so the lambdas built in client()
    // keep reading the same engines and count that end() and the test change later.
    std::shared_ptr<std::map<qint32, Engine>> engines = std::make_shared<std::map<qint32, Engine>>();
    std::shared_ptr<int> starts = std::make_shared<int>(0);

    // Builds a test client whose start hands out the next pid at once and whose waitForExit
    // suspends until end() is called for that pid or the token is cancelled.
    SidecarClient client() const
    {
        SidecarClient client = SidecarClient::test();
        client.start = [engines = engines, starts = starts](SidecarLaunchConfiguration,
                                                          CancellationToken) -> QCoro::Task<SidecarRuntimeDescriptor> {
            SidecarRuntimeDescriptor descriptor;
            descriptor.hostname = QStringLiteral("127.0.0.1");
            // The first start gives 100 + 1 = 101, the second 102; the following line also creates
            // that pid's map entry so end() and waitForExit share it.
            descriptor.pid = 100 + ++*starts;
            (*engines)[*descriptor.pid];
            co_return descriptor;
        };
        client.waitForExit = [engines = engines](SidecarRuntimeDescriptor descriptor,
                                                 CancellationToken token) -> QCoro::Task<std::optional<SidecarExit>> {
            // A descriptor without a pid waits on entry 0, which no start creates.
            const Engine& engine = (*engines)[descriptor.pid.value_or(0)];
            AsyncEvent woken;
            // Relays the engine's end into woken, so the single wait below wakes on either an
            // engine end or a cancellation.
            [](AsyncEvent source, AsyncEvent target) -> QCoro::Task<> {
                co_await source;
                target.set();
            }(engine.ended, woken);
            const auto callback = token.onCancel([woken] { woken.set(); });
            co_await woken;
            token.removeCallback(callback);
            // A cancelled wait throws here instead of reporting the engine's exit.
            token.throwIfCancelled();
            // Reports the exit that end() stored before it signalled.
            co_return std::optional<SidecarExit>(engine.exit);
        };
        return client;
    }

    // The exit is stored before ended is set, so a woken waiter always finds it filled in.
    void end(qint32 pid, int code)
    {
        Engine& engine = (*engines)[pid];
        engine.exit = SidecarExit{pid, code, false};
        engine.ended.set();
    }
};

struct EngineExitTest : ::testing::Test {
    AppFeatureHarness harness;
    TestClock clock;
    PrivateHome home;
    MortalEngines engines;
    ScriptedEventStream stream;

    // Returns a store whose first engine (pid 101) has already started, with English language and
    // onboarding done, so each test begins from a running engine.
    std::unique_ptr<AppTestStore> startedStore()
    {
        Reducer reducer = harness.reducer();
        reducer.sidecarClient = engines.client();
        reducer.eventStream = stream.client();
        reducer.appPreferencesStore.saveLanguage(AppLanguage::en);
        reducer.appPreferencesStore.saveOnboardingCompleted(true);
        auto store = std::make_unique<AppTestStore>(State{}, reducer, clock.clock());
        store->setExhaustive(false); // the stream's own actions are another concern's
        store->skipInFlightEffects();
        store->send(actions::Task{});
        store->receive<actions::SidecarStarted>();
        return store;
    }

    // Yields nothing when no engine descriptor is held, so the check never touches an empty
    // optional.
    static std::optional<qint32> pidOf(const State& state)
    {
        return state.runtimeDescriptor ? state.runtimeDescriptor->pid : std::nullopt;
    }
};

// Builds the action the reducer gets for an engine end, used here both to send ends by hand and to
// build the expected banner text.
actions::SidecarExited exited(qint32 pid, int code)
{
    actions::SidecarExited exit;
    exit.pid = pid;
    exit.code = code;
    return exit;
}

} // namespace

TEST_F(EngineExitTest, AnEngineThatEndsIsSaidAndStartedAgainOnceWithinAMinute)
{
    struct Row {
        const char* name;
        qint64 secondEndAfterMs;
        bool startedAgain;
    };
    // 30'000 ms is under a minute, so the second end stays standing; 61'000 ms is past it, so a
    // third start follows.
    const Row rows[] = {
        {"second end within a minute", 30'000, false},
        {"second end after a minute", 61'000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh engines for each row, so pids again begin at 101 and the start count at zero;
        // startedStore must come after this so its client captures the new pointers.
        engines = MortalEngines{};
        auto store = startedStore();
        ASSERT_EQ(pidOf(store->state()), 101);

        engines.end(101, 3);
        store->receive<actions::SidecarExited>([](State& s) {
            EXPECT_EQ(s.lastError, engineStoppedMessage(AppLanguage::en, exited(101, 3), true));
            EXPECT_FALSE(s.sidecarReady);
            EXPECT_FALSE(s.runtimeDescriptor);
            EXPECT_TRUE(s.sidecarStarting);
        });
        store->receive<actions::SidecarStarted>([](State& s) {
            EXPECT_EQ(pidOf(s), 102);
            EXPECT_FALSE(s.lastError);
        });

        // Moves the harness clock between the first restart and the second end, which decides
        // whether that end counts as within the minute.
        harness.now = harness.now.addMSecs(row.secondEndAfterMs);
        engines.end(102, 3);
        store->receive<actions::SidecarExited>();
        if (row.startedAgain) {
            store->receive<actions::SidecarStarted>([](State& s) { EXPECT_EQ(pidOf(s), 103); });
            EXPECT_EQ(*engines.starts, 3);
            continue;
        }
        // Lets every effect finish (bounded at 20'000) so that any late third start would already
        // have been counted.
        ASSERT_TRUE(store->runUntil([&] { return store->runningEffects() == 0; }, 20'000));
        EXPECT_EQ(*engines.starts, 2) << "no third start";
        // The banner for the standing end is built with false, unlike the first end's true, where
        // a restart followed.
        EXPECT_EQ(store->state().lastError, engineStoppedMessage(AppLanguage::en, exited(102, 3), false));
        EXPECT_TRUE(store->state().lastError->contains(QStringLiteral("exit code 3")));
        EXPECT_FALSE(store->state().sidecarStarting) << "the welcome screen claims no start";

        // The user acts: a key change starts the engine again.
        store->send(actions::ProviderKeysChanged{});
        store->receive<actions::SidecarStarted>([](State& s) { EXPECT_EQ(pidOf(s), 103); });
        EXPECT_EQ(*engines.starts, 3);
    }
}

TEST_F(EngineExitTest, TheEndOfAnEngineNoLongerRunIsNoNews)
{
    auto store = startedStore();
    // An engine the app never ran, and one the app stopped for a key change (which the supervisor
    // does not report; a late report changes nothing either).
    store->send(exited(77, 1));
    // Pid 77 was never started, so its end leaves engine 101 in place.
    EXPECT_EQ(pidOf(store->state()), 101);
    store->send(actions::ProviderKeysChanged{});
    store->receive<actions::SidecarStarted>();
    // Engine 101 was replaced by 102 after the key change, so its late end changes neither the
    // running engine, the error nor readiness, and starts no third engine.
    store->send(exited(101, 1));
    EXPECT_EQ(pidOf(store->state()), 102);
    EXPECT_FALSE(store->state().lastError);
    EXPECT_TRUE(store->state().sidecarReady);
    EXPECT_EQ(*engines.starts, 2);
}

} // namespace app_feature_engine_exit_tests
