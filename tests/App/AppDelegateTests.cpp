/*
 * Drives the app's quit path through AppDelegate with every outside effect replaced. A test clock
 * decides when the sidecar stop budget runs out, and the engine client's stop can be held open on
 * an AsyncEvent. Force-kill, phase records and immediate termination all append strings to one
 * shared log. Each test compares that log with the exact phases expected, so order matters as much
 * as presence. Further tests check that an auto-exit delay schedules the same quit on the clock,
 * that SIGTERM reaches it through TerminationSignalWatcher, and that the crash endpoint prefers an
 * explicit value over an environment map.
 */
#include "Shell/AppDelegate.h"
#include "Shell/TerminationSignalWatcher.h"
#include "Async/AsyncEvent.h"
#include "AsyncTestHelpers.h"


#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace app_delegate_tests {

namespace {

// Suspends until the event is set. The tests rely on a copy of an AsyncEvent sharing state with
// the harness's releaseStop, so setting releaseStop ends this wait.
QCoro::Task<> waitFor(AsyncEvent event)
{
    co_await event;
}

// A delegate over test values: the test engine client, the test clock, and a log of what it did.
struct QuitHarness {
    TestClock clock;
    // Held by shared_ptr so that every callback given to the delegate appends to the list the test
    // reads, even after the Environment is copied.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    // Empty unless a test sets it, so enginePid reports no engine and a forced stop has nothing to
    // kill.
    std::optional<qint32> pid;
    AsyncEvent releaseStop; // set to let a hanging stop end

    // Each callback captures copies taken here, so a later change to harness.pid does not reach an
    // Environment already built. Tests set pid before calling this.
    AppDelegate::Environment environment(bool stopHangs = false)
    {
        AppDelegate::Environment environment;
        const auto enginePid = pid;
        environment.enginePid = [enginePid] { return enginePid; };
        environment.sidecar = SidecarClient::test();
        // Only with stopHangs is the test client's stop replaced by one that waits on releaseStop.
        // Otherwise the stop from SidecarClient::test() is used, and in these tests it finishes
        // without any clock advance.
        if (stopHangs) {
            const AsyncEvent release = releaseStop;
            environment.sidecar.stop = [release] { return waitFor(release); };
        }
        const auto events = log;
        environment.forceKill = [events](qint32 killed) { events->append(QStringLiteral("kill %1").arg(killed)); };
        environment.record = [events](const QString& phase, const std::optional<QString>& detail) {
            events->append(detail ? phase + QLatin1Char(' ') + *detail : phase);
        };
        environment.terminateNow = [events] { events->append(QStringLiteral("(terminate now)")); };
        environment.clock = clock.clock();
        return environment;
    }

    // Sets releaseStop when the harness goes, so no stop coroutine stays suspended on it after the
    // test.
    ~QuitHarness() { releaseStop.set(); }
};

TEST(AppDelegateQuit, WithNoEngineTheRoadRecordsItsPhasesInOrder)
{
    QuitHarness harness;
    AppDelegate delegate(harness.environment());
    const auto log = harness.log;
    delegate.setCancelStoreEffects([log] { log->append(QStringLiteral("(store effects cancelled)")); });

    EXPECT_FALSE(delegate.stopping());
    delegate.requestTerminate();
    EXPECT_TRUE(delegate.stopping());
    // The second call adds nothing: the store cancellation and "terminate" appear once each in the
    // expected log.
    delegate.applicationWillTerminate();
    delegate.applicationWillTerminate();

    EXPECT_EQ(*harness.log, (QStringList{"terminate-requested", "sidecar-stopped", "(terminate now)",
                                         "(store effects cancelled)", "terminate"}));
}

TEST(AppDelegateQuit, AStopThatHangsIsForcedWhenTheThreeSecondsRunOut)
{
    QuitHarness harness;
    harness.pid = 4242;
    AppDelegate delegate(harness.environment(/*stopHangs=*/true));

    delegate.requestTerminate();
    EXPECT_EQ(*harness.log, QStringList{"terminate-requested"});
    // One millisecond short of the budget nothing is forced. The next millisecond fires the
    // timeout, which kills pid 4242, records the forced stop, then logs the stopped phase and the
    // termination.
    harness.clock.advance(AppDelegate::sidecarStopBudgetMilliseconds - 1);
    EXPECT_EQ(*harness.log, QStringList{"terminate-requested"});

    harness.clock.advance(1);
    EXPECT_EQ(*harness.log, (QStringList{"terminate-requested", "kill 4242", "sidecar-forced 4242", "sidecar-stopped",
                                         "(terminate now)"}));
}

TEST(AppDelegateQuit, ALateStopWithoutAnEnginePidKillsNothing)
{
    QuitHarness harness;
    AppDelegate delegate(harness.environment(/*stopHangs=*/true));
    delegate.requestTerminate();
    // The hung stop still ends at the budget, but with no pid forceKill is skipped, so no "kill"
    // or "sidecar-forced" entry appears.
    harness.clock.advance(AppDelegate::sidecarStopBudgetMilliseconds);
    EXPECT_EQ(*harness.log, (QStringList{"terminate-requested", "sidecar-stopped", "(terminate now)"}));
}

TEST(AppDelegateQuit, AStopWithinTheBudgetIsNotForced)
{
    QuitHarness harness;
    harness.pid = 99;
    auto environment = harness.environment();
    const Clock clock = harness.clock.clock();
    // The stop sleeps 2900 ms on the same test clock, so it ends inside the budget. Advancing a
    // further 1000 ms must add nothing, which shows the finished stop left no pending force
    // behind.
    environment.sidecar.stop = [clock] { return clock.sleep(2900, CancellationToken()); };
    AppDelegate delegate(environment);

    delegate.requestTerminate();
    harness.clock.advance(2900);
    EXPECT_EQ(*harness.log, (QStringList{"terminate-requested", "sidecar-stopped", "(terminate now)"}));
    harness.clock.advance(1000);
    EXPECT_EQ(harness.log->size(), 3);
}

TEST(AppDelegateQuit, FurtherRequestsWhileStoppingWaitForTheRoadUnderWay)
{
    // Ending at once would leave the engine's commands running; the road under way ends the app,
    // within its budget, once, however the stop goes.
    struct Case {
        const char* name;
        bool stopEnds; // else it outlasts the budget
        QStringList log;
    };
    const Case cases[] = {
        {"the stop ends", true, {"terminate-requested", "sidecar-stopped", "(terminate now)"}},
        {"the stop hangs", false, {"terminate-requested", "kill 7", "sidecar-forced 7", "sidecar-stopped", "(terminate now)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuitHarness harness;
        harness.pid = 7;
        AppDelegate delegate(harness.environment(/*stopHangs=*/true));
        // The extra requests made while the stop runs log nothing and wait on that same stop, so
        // "terminate-requested" appears only once.
        delegate.requestTerminate();
        delegate.requestTerminate();
        delegate.requestTerminate();
        EXPECT_EQ(*harness.log, QStringList{"terminate-requested"});

        // Releasing 1 ms before the budget lets the stop finish unforced. Advancing the full
        // budget instead forces pid 7.
        if (c.stopEnds) {
            harness.clock.advance(AppDelegate::sidecarStopBudgetMilliseconds - 1);
            harness.releaseStop.set();
        } else {
            harness.clock.advance(AppDelegate::sidecarStopBudgetMilliseconds);
        }
        EXPECT_EQ(*harness.log, c.log);
        // Once the engine is stopped a request is answered at once.
        delegate.requestTerminate();
        // The second "(terminate now)" comes from the late request; the three earlier requests
        // produced only one.
        EXPECT_EQ(harness.log->count(QStringLiteral("(terminate now)")), 2);
    }
}

TEST(AppDelegateAutoExit, TheDelayBeginsTheQuitWhichEndsTheApp)
{
    QuitHarness harness;
    auto environment = harness.environment();
    // 2.5 s becomes a 2500 ms sleep on the test clock. At 2499 ms no quit has begun; at 2500 ms
    // the same path as requestTerminate runs.
    environment.autoExitSeconds = 2.5;
    AppDelegate delegate(environment);

    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(*harness.log, QStringList{"launch"});
    harness.clock.advance(2499);
    EXPECT_FALSE(delegate.stopping());

    harness.clock.advance(1);
    EXPECT_TRUE(delegate.stopping());
    EXPECT_EQ(*harness.log, (QStringList{"launch", "terminate-requested", "sidecar-stopped", "(terminate now)"}));
}

TEST(AppDelegateAutoExit, AQuitAlreadyUnderWayIsNotStartedAgain)
{
    QuitHarness harness;
    auto environment = harness.environment();
    environment.autoExitSeconds = 5;
    AppDelegate delegate(environment);

    delegate.applicationDidFinishLaunching();
    delegate.requestTerminate();
    // When the 5000 ms timer fires, a quit is already under way, so no second
    // "terminate-requested" may be logged.
    harness.clock.advance(5000);
    EXPECT_EQ(*harness.log, (QStringList{"launch", "terminate-requested", "sidecar-stopped", "(terminate now)"}));
}

TEST(AppDelegateAutoExit, WithoutADelayNothingWaits)
{
    QuitHarness harness;
    AppDelegate delegate(harness.environment());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(*harness.log, QStringList{"launch"});
    // Without autoExitSeconds, no sleep is scheduled on the clock at all.
    EXPECT_EQ(harness.clock.pendingSleeps(), 0);
}

TEST(AppDelegateAutoExit, ADelayThatCannotBeWaitedForIsIgnored)
{
    // A negative delay and one far too large to wait for are both dropped rather than scheduled.
    for (const double seconds : {-5.0, 1e300}) {
        QuitHarness harness;
        auto environment = harness.environment();
        environment.autoExitSeconds = seconds;
        AppDelegate delegate(environment);
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(harness.clock.pendingSleeps(), 0) << seconds;
    }
}

TEST(AppDelegateQuit, SigtermTakesTheQuitRoad)
{
    QuitHarness harness;
    AppDelegate delegate(harness.environment());
    const TerminationSignalWatcher watcher;
    QObject::connect(&watcher, &TerminationSignalWatcher::terminationRequested, &delegate,
                     &AppDelegate::requestTerminate);

    // raise delivers SIGTERM to this process, and the watcher turns it into a Qt signal. waitUntil
    // then runs events for up to 10 s until the delegate has finished the quit.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return harness.log->contains(QStringLiteral("(terminate now)")); }, 10000));
    EXPECT_EQ(*harness.log, (QStringList{"terminate-requested", "sidecar-stopped", "(terminate now)"}));
}

TEST(AppDelegate, TheCrashEndpointComesFromTheVariableWhenSetEvenEmpty)
{
    // An explicit value, even an empty one, wins over the QUELT_CRASH_DSN entry. Without one, the
    // entry is used only when it is text, so the integer 42 gives nullopt, as does an empty map.
    const QVariantMap withKey{{QStringLiteral("QUELT_CRASH_DSN"), QStringLiteral("https://k@crash.example/1")}};
    const QVariantMap notText{{QStringLiteral("QUELT_CRASH_DSN"), 42}};
    EXPECT_EQ(AppDelegate::crashReportEndpoint(QStringLiteral("https://v@crash.example/2"), withKey),
              QStringLiteral("https://v@crash.example/2"));
    EXPECT_EQ(AppDelegate::crashReportEndpoint(QString(), withKey), QString());
    EXPECT_EQ(AppDelegate::crashReportEndpoint(std::nullopt, withKey), QStringLiteral("https://k@crash.example/1"));
    EXPECT_EQ(AppDelegate::crashReportEndpoint(std::nullopt, notText), std::nullopt);
    EXPECT_EQ(AppDelegate::crashReportEndpoint(std::nullopt, {}), std::nullopt);
}

} // namespace

} // namespace app_delegate_tests
