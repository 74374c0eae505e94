/*
 * Watches the running engine for an exit it did not ask for and restarts it at most once per
 * window. A coroutine turns the sidecar client's exit report into a SidecarExited action. The
 * handler accepts that action only for the pid of the current runtime descriptor. It then clears
 * the engine state, logs and reports the end, and cancels the event stream, reconnect and polling
 * work. It starts the engine again unless the previous exit was less than engineRestartWindowMs
 * ago.
 */
#include "AppFeature+EngineExit.h"

#include "AppFeature+Prompts.h"
#include "AppFeature+Startup.h"

#include "Observability/CrashReporter.h"

#include <QDebug>

namespace AppFeature {

namespace {

QCoro::Task<> watchEngine(SidecarClient client, SidecarRuntimeDescriptor descriptor, Send<Action> send,
                          EffectContext context)
{
    // An empty result sends nothing, so the store only hears of exits that the client reports with
    // a pid, code and signal flag.
    const std::optional<SidecarExit> exit = co_await client.waitForExit(descriptor, context.token);
    if (!exit)
        co_return;
    actions::SidecarExited exited;
    exited.pid = exit->pid;
    exited.code = exit->code;
    exited.bySignal = exit->bySignal;
    send(exited);
}

// Only Russian gets its own wording; every other language falls back to English. For example, code
// 9 with bySignal set gives "signal 9", and without it "exit code 9".
QString howItEnded(AppLanguage language, const actions::SidecarExited& exit)
{
    const QString number = QString::number(exit.code);
    if (language == AppLanguage::ru)
        return exit.bySignal ? QStringLiteral("сигнал ") + number : QStringLiteral("код выхода ") + number;
    return exit.bySignal ? QStringLiteral("signal ") + number : QStringLiteral("exit code ") + number;
}

} // namespace

// The restarting flag picks the short "restarting" text or the "stopped again" text with its ways
// out; handle passes !endedLately.
QString engineStoppedMessage(AppLanguage language, const actions::SidecarExited& exit, bool restarting)
{
    const QString how = howItEnded(language, exit);
    if (language == AppLanguage::ru) {
        if (restarting)
            return QStringLiteral("AI движок остановился (%1). Перезапускаю…").arg(how);
        return QStringLiteral("AI движок снова остановился (%1). Чтобы запустить его, измените ключ провайдера, "
                              "смените папку проекта или перезапустите приложение.")
            .arg(how);
    }
    if (restarting)
        return QStringLiteral("The AI engine stopped (%1). Restarting it…").arg(how);
    return QStringLiteral("The AI engine stopped again (%1). Change a provider key, switch the project folder or "
                          "relaunch the app to start it.")
        .arg(how);
}

void forgetEngine(State& state)
{
    state.sidecarReady = false;
    state.sseConnected = false;
    // With the descriptor gone, handle ignores any later SidecarExited for this engine, because it
    // requires a current descriptor with a matching pid.
    state.runtimeDescriptor.reset();
    state.stopStreaming();
    // What the engine waited for can no longer be answered.
    forgetEngineWork(state);
}

Fx engineExitWatchEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor)
{
    // A client without waitForExit gets no watch, so no SidecarExited ever arrives and no
    // automatic restart happens.
    if (!reducer.sidecarClient.waitForExit)
        return Fx::none();
    // The client and descriptor are captured by value, so the coroutine keeps its own copies after
    // this call returns.
    return Fx::run([client = reducer.sidecarClient, descriptor](Send<Action> send, EffectContext context) {
               return watchEngine(client, descriptor, send, context);
           })
        .cancellable(SidecarCancelID::exitWatch, CancelInFlight::yes);
}

Fx handle(const Reducer& reducer, State& state, const actions::SidecarExited& action)
{
    // Only the engine the app runs on now: one already replaced or stopped is no news.
    if (!state.runtimeDescriptor || state.runtimeDescriptor->pid != action.pid)
        return Fx::none();
    const QDateTime now = reducer.now();
    // Suppose the previous exit was 45 000 ms before now: 45 000 < 60 000, so endedLately is true
    // and the engine is left stopped. With no earlier exit recorded it is false and a restart
    // follows.
    const bool endedLately = state.lastEngineExitAt && state.lastEngineExitAt->msecsTo(now) < engineRestartWindowMs;
    // This is stored whether or not a restart follows, so the window always counts from the latest
    // exit.
    state.lastEngineExitAt = now;
    forgetEngine(state);

    // The log and the crash report always use the English wording, whatever the interface
    // language.
    const QString how = howItEnded(AppLanguage::en, action);
    qWarning().noquote() << QStringLiteral("[QueltCode] sidecar exited (%1)").arg(how);
    CrashReporter::captureMessage(QStringLiteral("sidecar exited (%1)").arg(how), QStringLiteral("sidecar"), {},
                                  CrashReporter::Level::warning);

    // Nothing more to read from it, nor to re-read through it.
    Fx cancellations = Fx::merge(Fx::cancel(SidecarCancelID::eventStream), Fx::cancel(SidecarCancelID::reconnect),
                                 Fx::cancel(ReconciliationCancelID::polling));
    // The banner is set in both cases; only its wording depends on whether a restart follows.
    state.lastError = engineStoppedMessage(state.language, action, !endedLately);
    if (endedLately)
        return cancellations;
    // The restart uses the current workspace folder and runs alongside the cancellations.
    return Fx::merge(std::move(cancellations), startSidecar(reducer, state, state.workspacePath));
}

} // namespace AppFeature
