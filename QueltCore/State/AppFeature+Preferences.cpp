#include "AppFeature+Preferences.h"

#include "Observability/CrashReporter.h"

#include <QDebug>

namespace AppFeature {

namespace {

QCoro::Task<> retrySync(Send<Action> send, EffectContext context)
{
    co_await context.sleep(syncRetryDelayMs);
    send(actions::SyncToCloud{});
}

} // namespace

Fx handle(const Reducer&, State& state, const actions::SetActiveTab& action)
{
    state.activeTab = action.tab;
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::SetActiveChatSubTab& action)
{
    state.activeChatSubTab = action.subTab;
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::SetSettingsPresented& action)
{
    state.showSettings = action.presented;
    return Fx::none();
}

// Not checked against the known themes: the views fall back to the default palette.
Fx handle(const Reducer&, State& state, const actions::SetTheme& action)
{
    state.themeID = action.themeID;
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::SetLanguage& action)
{
    state.language = action.language;
    return Fx::run([preferences = reducer.appPreferencesStore, language = action.language](Send<Action>, EffectContext)
                       -> QCoro::Task<> {
        preferences.saveLanguage(language);
        co_return;
    });
}

// Reaches the engine at its next start, which reads the stored flag.
Fx handle(const Reducer& reducer, State& state, const actions::SetDeveloperMode& action)
{
    state.developerMode = action.enabled;
    return Fx::run([preferences = reducer.appPreferencesStore, enabled = action.enabled](Send<Action>, EffectContext)
                       -> QCoro::Task<> {
        preferences.saveDeveloperMode(enabled);
        co_return;
    });
}

// The retry target; nothing is pushed to the cloud from here.
Fx handle(const Reducer&, State&, const actions::SyncToCloud&)
{
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::SyncCompleted& action)
{
    state.lastSyncedAt = action.completedAt;
    if (const auto sessionID = state.activeSessionID())
        state.sessionSyncCursors[*sessionID] = state.messages.size();
    return Fx::none();
}

// Not shown to the user: logged, reported, and tried again later.
Fx handle(const Reducer&, State&, const actions::SyncFailed& action)
{
    qInfo().noquote() << QStringLiteral("[QueltCode] sync failed: ") + action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("sync"), {}, CrashReporter::Level::warning);
    return Fx::run(retrySync).cancellable(SyncCancelID::debounce, CancelInFlight::yes);
}

Fx handle(const Reducer&, State&, const actions::AppDidResignActive&)
{
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::ClearError&)
{
    state.lastError.reset();
    return Fx::none();
}

} // namespace AppFeature
