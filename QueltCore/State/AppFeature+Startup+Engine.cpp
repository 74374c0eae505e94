/*
 * Starts the local engine and handles what that start reports. startSidecar marks a start as under
 * way and runs startEngine as a cancellable effect over an EngineStart value built from the
 * reducer. startEngine first awaits the optional prelude, then builds the launch configuration
 * from the keychain keys and the stored developer mode, and sends sidecarStarted with the engine's
 * descriptor; a throw is reported through the failWith passed to the effect. The sidecarStarted
 * handler records the engine and merges the event stream, an exit watch, a first session listing
 * for the current folder and, after onboarding, a new session. The sidecarFailed handler clears
 * the engine and streaming state and keeps the message as the last error.
 */
#include "AppFeature+EngineExit.h"
#include "AppFeature+EventStream.h"
#include "AppFeature+Prompts.h"
#include "AppFeature+Startup.h"

#include "Observability/CrashReporter.h"
#include "Sidecar/SidecarAPI.h"
#include "Sidecar/SidecarInstructionsConfig.h"

#include <QDebug>

namespace AppFeature {

namespace {

// The listing right after an engine start asks for at most this many sessions of the folder.
constexpr int firstSessionListLimit = 20;

// What the engine start needs of the reducer, copied into the effect.
struct EngineStart {
    SidecarClient sidecarClient;
    ProviderKeySync providerKeySync;
    AppPreferencesStore appPreferencesStore;
    // Already resolved by startSidecar, so it is never empty when the engine starts.
    QString workingDirectory;
    EngineStartPrelude prelude;

    // The profile written with the keys in the keychain now and the stored developer mode (not
    // the state's), laid over the launch defaults. Throws what makeDefaultConfiguration throws.
    SidecarLaunchConfiguration configuration() const
    {
        // The keys and developer mode are read inside the effect, when the configuration is built,
        // not when startSidecar builds the effect.
        const SidecarInstructionsConfig::ProviderKeys keys = providerKeySync.loadAllLocal();
        const bool developerMode = appPreferencesStore.loadDeveloperMode();
        const SidecarInstructionsConfig::Result profile = SidecarInstructionsConfig::prepare(
            std::nullopt, std::nullopt, std::nullopt, keys, developerMode, SidecarBundle::main());
        if (profile.wroteInstructions)
            CrashReporter::breadcrumb(QStringLiteral("wrote default AGENTS.md"), QStringLiteral("sidecar"));

        // The profile's variables override the default environment by name; default entries with
        // other names are kept.
        SidecarLaunchConfiguration configuration = sidecarClient.makeDefaultConfiguration();
        for (const auto& [name, value] : profile.environment)
            configuration.environment[name] = value;
        configuration.workingDirectory = workingDirectory;
        return configuration;
    }
};

QCoro::Task<> startEngine(EngineStart job, Send<Action> send, EffectContext context)
{
    // The keys are read only once the prelude (a key pull) has written them.
    if (job.prelude)
        co_await job.prelude(context);
    SidecarLaunchConfiguration configuration = job.configuration();
    // The cancellation token stops a start that a key change or sign-out cancels; a throw here or
    // from configuration() ends the task before any sidecarStarted is sent.
    SidecarRuntimeDescriptor descriptor = co_await job.sidecarClient.start(std::move(configuration), context.token);
    actions::SidecarStarted started;
    started.descriptor = std::move(descriptor);
    send(std::move(started));
}

QCoro::Task<> listFirstSessions(SidecarRuntimeDescriptor descriptor, QString directory, Send<Action> send,
                                EffectContext context)
{
    std::vector<OCSession> sessions =
        co_await SidecarAPI::listSessions(descriptor, directory, firstSessionListLimit, context.token);
    actions::SessionsLoaded loaded;
    loaded.sessions = std::move(sessions);
    // This is the folder captured when the effect was built, not the state's folder at the time
    // the listing returns.
    loaded.directory = directory;
    send(std::move(loaded));
}

} // namespace

Fx startSidecar(const Reducer& reducer, State& state, const QString& workspacePath, EngineStartPrelude prelude)
{
    state.sidecarStarting = true;
    EngineStart job{reducer.sidecarClient, reducer.providerKeySync, reducer.appPreferencesStore,
                    workspacePath.isEmpty() ? SidecarInstructionsConfig::configDirectory() : workspacePath,
                    std::move(prelude)};
    // Capturing job by value keeps the prelude and clients alive for as long as the effect runs,
    // after this call has returned.
    return Fx::run([job](Send<Action> send, EffectContext context) { return startEngine(job, send, context); },
                   Fx::failWith<actions::SidecarFailed>())
        .cancellable(EngineStartCancelID::start);
}

Fx handle(const Reducer& reducer, State& state, const actions::SidecarStarted& action)
{
    const SidecarRuntimeDescriptor& descriptor = action.descriptor;
    // A new engine process knows nothing of what an earlier one asked.
    if (state.runtimeDescriptor != descriptor)
        forgetEngineWork(state);
    state.runtimeDescriptor = descriptor;
    state.sidecarReady = true;
    state.sidecarStarting = false;
    state.isSwitchingWorkspace = false;
    // A successful start clears any earlier error, such as the message a previous sidecarFailed
    // left.
    state.lastError.reset();

    const QString baseURL = descriptor.baseURL.toString();
    qInfo().noquote() << QStringLiteral("[QueltCode] sidecar ready at ") + baseURL;
    // A descriptor without a pid is logged with pid 0.
    CrashReporter::breadcrumb(QStringLiteral("sidecar ready"), QStringLiteral("sidecar"),
                              QVariantMap{{QStringLiteral("baseURL"), baseURL},
                                          {QStringLiteral("pid"), descriptor.pid.value_or(0)}});

    Fx create = state.shouldCreateFirstSessionAfterOnboarding ? Fx::send(actions::CreateNewSession{}) : Fx::none();
    Fx list;
    // With no folder chosen, no first listing runs.
    if (!state.workspacePath.isEmpty()) {
        const QString directory = state.workspacePath;
        // Under the selection-load id: a folder switch made meanwhile drops it, as it drops its own loads.
        list = Fx::run(
                   [descriptor, directory](Send<Action> send, EffectContext context) {
                       return listFirstSessions(descriptor, directory, send, context);
                   },
                   Fx::failWith<actions::SessionLoadFailed>())
                   .cancellable(SelectionLoadCancelID::load);
    }
    // CancelInFlight::yes cancels a stream already running under this id, so a second
    // sidecarStarted leaves only the stream bound to the new descriptor.
    Fx stream = eventStreamLoopEffect(reducer, descriptor).cancellable(SidecarCancelID::eventStream, CancelInFlight::yes);
    state.shouldCreateFirstSessionAfterOnboarding = false;

    // Cancels the effect running under the reconnect id, now that an engine is ready.
    return Fx::merge(Fx::cancel(SidecarCancelID::reconnect), std::move(stream), std::move(list), std::move(create),
                     engineExitWatchEffect(reducer, descriptor));
}

Fx handle(const Reducer&, State& state, const actions::SidecarFailed& action)
{
    state.sidecarReady = false;
    state.sidecarStarting = false;
    state.isSwitchingWorkspace = false;
    // Without a descriptor, the state no longer points at the failed engine.
    state.runtimeDescriptor.reset();
    // Streaming is ended as a whole: a chat left "streaming" without an engine would refuse every
    // later send.
    state.stopStreaming();
    state.lastError = action.message;

    qInfo().noquote() << QStringLiteral("[QueltCode] sidecar failed: ") + action.message;
    // Reported as a warning only; this handler starts no retry.
    CrashReporter::captureMessage(action.message, QStringLiteral("sidecar"), {}, CrashReporter::Level::warning);
    return Fx::none();
}

} // namespace AppFeature
