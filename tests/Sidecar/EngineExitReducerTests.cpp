// The reducer over the real supervisor and the test engine: an engine killed from outside is
// noticed, said and started again once; killed again within a minute, it is left stopped.

#include "Sidecar/SidecarSupervisor.h"
#include "SidecarTestSupport.h"
#include "State/AppFeature+EngineExit.h"
#include "State/AppFeatureTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace engine_exit_reducer_tests {

using namespace AppFeature;

TEST(EngineExitOfTheTestEngine, AKilledEngineIsSaidAndStartedAgainOnceThenLeftStopped)
{
    // Holds the supervisor's pid file and the engine's log.
    QTemporaryDir dir;
    PrivateHome home;
    TestClock clock;
    AppFeatureHarness harness;
    ScriptedEventStream stream;
    const QString logPath = dir.filePath(QStringLiteral("engine.log"));
    // Shared by the client lambdas below and by the final stop, so every call reaches one
    // supervisor.
    auto supervisor = std::make_shared<SidecarSupervisor>(dir.filePath(QStringLiteral("opencode.pid")));

    Reducer reducer = harness.reducer();
    // The test engine writes to logPath. Its "started " lines count how many times it was launched
    // (checked at 455).
    reducer.sidecarClient.makeDefaultConfiguration = [folder = dir.path(), logPath] {
        return sidecar_test::testEngineConfiguration(folder, logPath);
    };
    reducer.sidecarClient.start = [supervisor](SidecarLaunchConfiguration configuration, CancellationToken token) {
        return supervisor->start(std::move(configuration), std::move(token));
    };
    reducer.sidecarClient.stop = [supervisor] { return supervisor->stop(); };
    reducer.sidecarClient.waitForExit = [supervisor](SidecarRuntimeDescriptor descriptor, CancellationToken token) {
        // A descriptor without a pid is passed on as 0.
        return supervisor->waitForExit(descriptor.pid.value_or(0), std::move(token));
    };
    reducer.eventStream = stream.client();
    reducer.appPreferencesStore.saveLanguage(AppLanguage::en);
    reducer.appPreferencesStore.saveOnboardingCompleted(true);

    constexpr int bound = sidecar_test::operationBoundMs;
    // Reads 0 when there is no descriptor or no pid.
    const auto pid = [](const State& s) { return s.runtimeDescriptor ? s.runtimeDescriptor->pid.value_or(0) : 0; };
    {
        AppTestStore store(State{}, reducer, clock.clock());
        // Non-exhaustive, so only the awaited actions are asserted. Any other actions and state
        // changes are let through.
        store.setExhaustive(false);
        store.skipInFlightEffects();
        store.send(actions::Task{});
        store.receive<actions::SidecarStarted>({}, bound);
        const qint32 first = pid(store.state());
        // A pid above 1 keeps the kill from ever targeting 0 or 1.
        ASSERT_GT(first, 1);

        ::kill(first, SIGKILL);
        store.receive<actions::SidecarExited>(
            [](State& s) {
                ASSERT_TRUE(s.lastError);
                EXPECT_TRUE(s.lastError->startsWith(QStringLiteral("The AI engine stopped (signal 9)")));
                // The error is set and a restart is already under way when the exit arrives.
                EXPECT_TRUE(s.sidecarStarting);
            },
            bound);
        store.receive<actions::SidecarStarted>({}, bound);
        const qint32 second = pid(store.state());
        EXPECT_NE(second, first);
        // The restart clears the error left by the first exit.
        EXPECT_FALSE(store.state().lastError);

        ::kill(second, SIGKILL);
        store.receive<actions::SidecarExited>({}, bound);
        EXPECT_FALSE(store.state().sidecarStarting);
        EXPECT_FALSE(store.state().runtimeDescriptor);
        ASSERT_TRUE(store.state().lastError);
        EXPECT_TRUE(store.state().lastError->contains(QStringLiteral("signal 9")));
        // Waits until no effects run, so a late third start would have shown up in the log before
        // the count.
        ASSERT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, bound));
        EXPECT_EQ(sidecar_test::logLines(logPath, "started ").size(), 2) << "no third start";
    }
    // Stops the engine after the store scope, so it does not outlive the test.
    sidecar_test::runVoid(supervisor->stop());
}

} // namespace engine_exit_reducer_tests
