#pragma once

#include "Models/SidecarExit.h"
#include "Models/SidecarLaunchConfiguration.h"
#include "Models/SidecarRuntimeDescriptor.h"
#include "SidecarPidFile.h"
#include "Async/CancellationToken.h"
#include "Async/Clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Owns the one engine process of the app: stops an engine left over from a crashed run, launches the
// engine in a process group of its own, finds its listening address in its output, polls its health
// endpoint with Basic auth until it is healthy, records its pid, and stops it on request.
//
// Main-thread only (its operations are coroutines on the main event loop, so its state is touched
// by one of them at a time between suspension points). Concurrent calls are ordered:
// - a start while another start is booting waits for that boot and shares its outcome, unless
//   that outcome is the other caller's cancellation: then it boots an engine of its own;
// - a start while a stop is under way waits for the stop first;
// - a stop during a boot stops that engine, and the interrupted start gives up instead of retrying;
// - a stop while another stop is under way waits for it.
//
// Every way an engine ends (stop, a failed or cancelled start, killNow(), the destructor, the next
// start after a crash) ends its whole process tree: the commands its tools run in sessions of their
// own included. The engine's environment carries `ownerVariable`=<pid-file path>, which those
// commands inherit, so they are found even once the engine is gone (see ProcessTree).
class SidecarSupervisor {
public:
    // The terminate sequence: TERM to the engine's group and to every process of its tree, polls
    // every `terminatePollMilliseconds` for up to `terminatePolls` of them, then KILL to what is
    // left. The engine is first asked to dispose of its instances (which ends its tools' commands
    // gracefully), for at most `disposeTimeoutMilliseconds`, so that a whole stop stays under
    // three seconds.
    static constexpr int terminatePolls = 20;
    static constexpr int terminatePollMilliseconds = 100;
    static constexpr int disposeTimeoutMilliseconds = 500;
    static constexpr const char* ownerVariable = "QUELT_SIDECAR_OWNER";

    // No path: the default pid-file location. `clock` measures the start-up deadline.
    explicit SidecarSupervisor(std::optional<QString> pidFilePath = std::nullopt, Clock clock = Clock::live());
    // Kills an engine still held, with its tree, so that nothing outlives the supervisor.
    ~SidecarSupervisor();
    SidecarSupervisor(const SidecarSupervisor&) = delete;
    SidecarSupervisor& operator=(const SidecarSupervisor&) = delete;

    // The app's one supervisor; lives until the process ends.
    static SidecarSupervisor& shared();

    // The engine's pid: the healthy engine's, else the process being booted, else none.
    std::optional<qint32> pid() const;

    // Returns the running engine, or boots one (up to `startupRetryBudget` attempts, at least one).
    // Throws the last attempt's SidecarBootstrapError; CancellationError when `token` fires (the
    // engine being booted is then stopped) or when a stop calls the start off before any attempt.
    QCoro::Task<SidecarRuntimeDescriptor> start(SidecarLaunchConfiguration configuration,
                                                CancellationToken token);

    // Stops whatever engine this run holds, forgets it and deletes the pid file. Never throws.
    QCoro::Task<> stop();

    // Waits until the engine `pid` ends by itself and tells how. None at once when `pid` is not the
    // engine held, and as soon as the supervisor lets that engine go (a stop, a new start): an engine
    // ended on purpose is not news. Throws CancellationError when `token` fires.
    QCoro::Task<std::optional<SidecarExit>> waitForExit(qint32 pid, CancellationToken token);

    // Sends KILL at once to the held engine and every process of its tree, without waiting: for a
    // quit whose stop() outlasted its budget. The supervisor still holds the engine afterwards.
    void killNow();

    // "<ownerVariable>=<pid-file path>", as it stands in the environment of the engine's processes.
    QByteArray ownerMarker() const;

    const SidecarPidFile& pidFile() const { return m_pidFile; }

private:
    struct Engine;
    struct Pending;

    QCoro::Task<SidecarRuntimeDescriptor> runStart(SidecarLaunchConfiguration configuration, CancellationToken token,
                                                   quint64 generation);
    QCoro::Task<SidecarRuntimeDescriptor> boot(SidecarLaunchConfiguration configuration, CancellationToken token,
                                               quint64 generation);
    QCoro::Task<> stopEngine();
    QCoro::Task<> stopRecordedProcess(QString expectedExecutablePath);
    QCoro::Task<> terminateTree(qint32 root, std::function<bool()> rootRunning);
    bool holdsRunningEngine() const;

    SidecarPidFile m_pidFile;
    Clock m_clock;
    std::shared_ptr<Engine> m_engine;
    std::optional<SidecarRuntimeDescriptor> m_runtime;
    std::shared_ptr<Pending> m_starting;
    std::shared_ptr<Pending> m_stopping;
    // Counts the stop() calls; a start that sees it change has been called off.
    quint64 m_stopGeneration = 0;
};
