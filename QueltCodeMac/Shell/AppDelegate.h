#pragma once

#include "Async/Clock.h"
#include "Sidecar/SidecarClient.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

class SidecarSupervisor;

// The app's lifecycle around the store: crash reporting, the launch record and the self-quit at launch,
// and the one quit road. Every way to quit (the Quit command, closing the main window, SIGTERM, the
// self-quit) comes here. The first request sets `stopping`, records "terminate-requested" and stops
// the engine through its supervisor, racing a 3-second budget after which the engine is killed with
// its whole process tree ("sidecar-forced" with the pid); then "sidecar-stopped", and the event loop
// ends. A further request while the engine is being stopped does not cut that short (the commands
// the engine's tools run would outlive the app): the road under way ends the app, within the
// budget. As the loop ends the store's effects are cancelled, crash reporting is flushed and
// "terminate" is recorded.
//
// The engine is stopped without the store, so quitting works in any state of it. Main-thread only;
// the quit road is a coroutine on the main event loop, which keeps serving events meanwhile.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class QuitMode {
        terminateApp,            // the self-quit: ends by requesting termination again
        replyToTerminateRequest, // a user or system request: ends by letting the app end
    };

    static constexpr qint64 sidecarStopBudgetMilliseconds = 3000;

    struct Environment {
        std::function<std::optional<qint32>()> enginePid;
        SidecarClient sidecar; // its `stop`
        // SIGKILL to the engine `pid` and every process of its tree, its tools' commands included.
        std::function<void(qint32 pid)> forceKill;
        std::function<void(const QString& phase, const std::optional<QString>& detail)> record;
        // Ends the event loop (the app then ends).
        std::function<void()> terminateNow;
        Clock clock;
        qint64 stopBudgetMilliseconds = sidecarStopBudgetMilliseconds;
        std::optional<double> autoExitSeconds;

        // The supervisor, the status file, the process's own environment and event loop.
        static Environment live();
        // The engine's part of the road bound to `supervisor`: its pid, its stop, its kill of the
        // whole tree. The rest is left empty.
        static Environment over(SidecarSupervisor& supervisor);
    };

    explicit AppDelegate(Environment environment, QObject* parent = nullptr);

    bool stopping() const { return m_stopping; }

    // Cancels every running effect of the store; set by the entry once the store exists.
    void setCancelStoreEffects(std::function<void()> cancel) { m_cancelStoreEffects = std::move(cancel); }

    void applicationDidFinishLaunching();
    // A terminate request from any source.
    void requestTerminate();
    // Runs once, as the event loop ends (connect it to QCoreApplication::aboutToQuit).
    void applicationWillTerminate();

    // The crash-report endpoint: QUELT_CRASH_DSN when set (even empty), else the information
    // table's text under the same key.
    static std::optional<QString> crashReportEndpoint(const std::optional<QString>& variable, const QVariantMap& info);
    // True when `stop` ended within the budget, false when the budget ran out first. A stop that
    // outlives the budget is not waited for.
    static QCoro::Task<bool> stopWithinBudget(std::function<QCoro::Task<>()> stop, Clock clock, qint64 budgetMilliseconds);

Q_SIGNALS:
    void quitStarted();

private:
    void beginQuit(QuitMode mode);
    static QCoro::Task<> finishQuit(QPointer<AppDelegate> self, Environment environment, QuitMode mode);
    static QCoro::Task<> autoExit(QPointer<AppDelegate> self, Clock clock, quint64 nanoseconds);

    Environment m_environment;
    std::function<void()> m_cancelStoreEffects;
    bool m_stopping = false;
    bool m_sidecarStopped = false;
    bool m_terminated = false;
};
