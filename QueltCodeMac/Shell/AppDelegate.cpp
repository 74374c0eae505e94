/*
 * Runs the app's launch and quit steps as coroutines on the event loop. `beginQuit` sets
 * `m_stopping` and starts `finishQuit` detached with its own copy of the environment. That
 * coroutine races the engine's stop against a clock sleep through a shared `StopRace`, force-kills
 * on timeout, and then either ends the loop or calls back into `requestTerminate`. The auto-exit
 * and quit coroutines hold the delegate only through a `QPointer` and check it after every await,
 * because the delegate may be gone by the time they resume.
 */
#include "AppDelegate.h"

#include "BundleInfo.h"
#include "DevLoopReporter.h"
#include "Async/AsyncEvent.h"
#include "Observability/CrashReporter.h"
#include "Sidecar/SidecarSupervisor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtDebug>

#include <unistd.h>

namespace {

#if defined(Q_OS_MACOS)
// The platform name passed to the crash reporter's build information.
const char* const platformName = "macos";
#else
const char* const platformName = "linux";
#endif

// Shared by the two racing coroutines. The first `settle` fixes the outcome and wakes the waiter
// on `decided`. `timer` lets the waiter cut the losing sleep short.
struct StopRace {
    AsyncEvent decided;
    std::optional<bool> stoppedInTime;
    CancellationToken timer;

    void settle(bool value)
    {
        // A later settle is ignored, so a stop that finishes after the budget cannot turn a
        // timeout into success.
        if (stoppedInTime)
            return;
        stoppedInTime = value;
        decided.set();
    }
};

QCoro::Task<> raceStop(std::function<QCoro::Task<>()> stop, std::shared_ptr<StopRace> race)
{
    try {
        co_await stop();
    } catch (...) {
        // The stop has no failure outcome; a throw still means it is over.
    }
    race->settle(true);
}

// When the stop wins, the sleep is cancelled; this settle(false) then comes second and changes
// nothing.
QCoro::Task<> raceTimer(Clock clock, qint64 budgetMilliseconds, std::shared_ptr<StopRace> race)
{
    try {
        co_await clock.sleep(budgetMilliseconds, race->timer);
    } catch (const CancellationError&) {
    }
    race->settle(false);
}

} // namespace

AppDelegate::Environment AppDelegate::Environment::over(SidecarSupervisor& supervisor)
{
    Environment environment;
    // The lambdas keep a raw pointer, so the supervisor must outlive every copy of this
    // environment.
    SidecarSupervisor* engine = &supervisor;
    environment.enginePid = [engine] { return engine->pid(); };
    environment.sidecar.stop = [engine] { return engine->stop(); };
    // The commands the engine's tools run sit in sessions of their own: a kill of the engine's
    // process group would miss them.
    environment.forceKill = [engine](qint32) { engine->killNow(); };
    return environment;
}

AppDelegate::Environment AppDelegate::Environment::live()
{
    // `live` starts from the engine's part and fills in the status file, the event loop and the
    // clock.
    Environment environment = over(SidecarSupervisor::shared());
    environment.record = [](const QString& phase, const std::optional<QString>& detail) {
        DevLoopReporter::record(phase, detail);
    };
    environment.terminateNow = [] { QCoreApplication::exit(0); };
    environment.clock = Clock::live();
    // None when the variable is unset or does not parse, which turns the self-quit off.
    environment.autoExitSeconds = DevLoopReporter::autoExitDelay();
    return environment;
}

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

std::optional<QString> AppDelegate::crashReportEndpoint(const std::optional<QString>& variable, const QVariantMap& info)
{
    // A set variable wins even when it is empty; the caller then skips configuring crash
    // reporting.
    if (variable)
        return variable;
    const QVariant value = info.value(QStringLiteral("QUELT_CRASH_DSN"));
    // A non-text value under the key counts as absent.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Unset and empty are kept apart, so an empty variable still overrides the information table.
    const std::optional<QString> variable = qEnvironmentVariableIsSet("QUELT_CRASH_DSN")
        ? std::optional(qEnvironmentVariable("QUELT_CRASH_DSN"))
        : std::nullopt;
    const auto endpoint = crashReportEndpoint(variable, bundleInfo());
    if (endpoint && !endpoint->isEmpty()) {
        CrashReporter::configure(*endpoint, CrashReporter::BuildInfo::fromBundle(QLatin1String(platformName),
                                                                                   QStringLiteral("production")));
    }
    const QVariantMap launchData{{QStringLiteral("pid"), QVariant::fromValue(static_cast<qint32>(::getpid()))}};
    CrashReporter::breadcrumb(QStringLiteral("app launch"), QStringLiteral("lifecycle"), launchData,
                              CrashReporter::Level::info);
    m_environment.record(QStringLiteral("launch"), std::nullopt);

    // Without the variable, the app does not quit by itself.
    if (!m_environment.autoExitSeconds)
        return;
    const auto delay = DevLoopReporter::nanoseconds(*m_environment.autoExitSeconds);
    // The delay is out of range, for example negative beyond one nanosecond or not finite.
    if (!delay) {
        qWarning("[QueltCode] The auto-exit delay %g s cannot be waited for; no auto-exit.", *m_environment.autoExitSeconds);
        return;
    }
    // Detached coroutine; it checks the pointer before acting, once the wait is over.
    autoExit(QPointer<AppDelegate>(this), m_environment.clock, *delay);
}

QCoro::Task<> AppDelegate::autoExit(QPointer<AppDelegate> self, Clock clock, quint64 nanoseconds)
{
    // Whole milliseconds, rounded up, in steps a timer can hold.
    constexpr quint64 step = 24ull * 3600 * 1000;
    // Rounds up to whole milliseconds: 1,500,000,000 ns gives 1500 ms, and 1,000,001 ns gives 2
    // ms. The step is one day in milliseconds.
    quint64 remaining = nanoseconds / 1'000'000 + (nanoseconds % 1'000'000 ? 1 : 0);
    // A do-while, so a zero delay still sleeps once for 0 ms before quitting.
    do {
        const quint64 wait = std::min(remaining, step);
        remaining -= wait;
        try {
            co_await clock.sleep(static_cast<qint64>(wait), CancellationToken());
        } catch (const CancellationError&) {
            remaining = 0; // a cut-short wait counts as elapsed
        }
    } while (remaining > 0);
    // Skipped when a quit is already under way or the delegate is gone.
    if (self && !self->m_stopping)
        self->beginQuit(QuitMode::terminateApp);
}

void AppDelegate::requestTerminate()
{
    // The first request of any kind starts the road.
    if (!m_stopping) {
        beginQuit(QuitMode::replyToTerminateRequest);
        return;
    }
    // While the engine is being stopped the road under way ends the app (within its budget).
    if (m_sidecarStopped)
        m_environment.terminateNow();
}

void AppDelegate::beginQuit(QuitMode mode)
{
    // Set before the signal, so a request made by a slot of `quitStarted` takes the
    // already-stopping branch.
    m_stopping = true;
    m_environment.record(QStringLiteral("terminate-requested"), std::nullopt);
    Q_EMIT quitStarted();
    // The environment is copied into the coroutine, so the road can run on even if the delegate is
    // destroyed.
    finishQuit(QPointer<AppDelegate>(this), m_environment, mode);
}

QCoro::Task<> AppDelegate::finishQuit(QPointer<AppDelegate> self, Environment environment, QuitMode mode)
{
    // Taken before the stop, so a forced kill targets the engine that was asked to stop; with no
    // pid there is nothing to kill.
    const std::optional<qint32> pid = environment.enginePid();
    const bool stoppedInTime =
        co_await stopWithinBudget(environment.sidecar.stop, environment.clock, environment.stopBudgetMilliseconds);
    if (!stoppedInTime && pid) {
        environment.forceKill(*pid);
        environment.record(QStringLiteral("sidecar-forced"), QString::number(*pid));
    }
    environment.record(QStringLiteral("sidecar-stopped"), std::nullopt);
    // With the delegate gone, the flag cannot be set and `requestTerminate` cannot be called, so
    // the road ends here.
    if (!self)
        co_return;
    self->m_sidecarStopped = true;
    // Self-quit mode ends through `requestTerminate`, which sees both flags set and calls
    // `terminateNow`.
    if (mode == QuitMode::replyToTerminateRequest)
        environment.terminateNow();
    else
        self->requestTerminate(); // answered at once: stopping is set
}

QCoro::Task<bool> AppDelegate::stopWithinBudget(std::function<QCoro::Task<>()> stop, Clock clock,
                                               qint64 budgetMilliseconds)
{
    // Shared ownership keeps the race alive for the losing coroutine after this one returns.
    auto race = std::make_shared<StopRace>();
    // Both start at once; the one that loses runs on by itself (a late stop is not waited for).
    auto stopping = raceStop(std::move(stop), race);
    auto timing = raceTimer(std::move(clock), budgetMilliseconds, race);
    co_await race->decided;
    // Ends the sleep early when the stop won; when the timer won, this changes nothing.
    race->timer.cancel();
    // `decided` is set only after `stoppedInTime` is assigned, so the optional holds a value here.
    co_return *race->stoppedInTime;
}

void AppDelegate::applicationWillTerminate()
{
    // Guards against a second call, for example when `aboutToQuit` is emitted again.
    if (m_terminated)
        return;
    m_terminated = true;
    // Effects hold network replies and timers that must not outlive the application object.
    if (m_cancelStoreEffects)
        m_cancelStoreEffects();
    CrashReporter::breadcrumb(QStringLiteral("app terminate"), QStringLiteral("lifecycle"), std::nullopt,
                              CrashReporter::Level::info);
    // Flushed after the breadcrumb, so the terminate breadcrumb is sent along.
    CrashReporter::flush();
    m_environment.record(QStringLiteral("terminate"), std::nullopt);
}
