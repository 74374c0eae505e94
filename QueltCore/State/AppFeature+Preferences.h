#pragma once

// Interface preferences and housekeeping: tabs, settings sheet, theme, language, developer mode, sync bookkeeping, clearError.

#include "AppFeatureReducer.h"

namespace AppFeature {

// A failed sync is tried again after this wait.
inline constexpr qint64 syncRetryDelayMs = 30'000;

Fx handle(const Reducer& reducer, State& state, const actions::SetActiveTab& action);
Fx handle(const Reducer& reducer, State& state, const actions::SetActiveChatSubTab& action);
Fx handle(const Reducer& reducer, State& state, const actions::SetSettingsPresented& action);
Fx handle(const Reducer& reducer, State& state, const actions::SetTheme& action);
Fx handle(const Reducer& reducer, State& state, const actions::SetLanguage& action);
Fx handle(const Reducer& reducer, State& state, const actions::SetDeveloperMode& action);
Fx handle(const Reducer& reducer, State& state, const actions::SyncToCloud& action);
Fx handle(const Reducer& reducer, State& state, const actions::SyncCompleted& action);
Fx handle(const Reducer& reducer, State& state, const actions::SyncFailed& action);
Fx handle(const Reducer& reducer, State& state, const actions::AppDidResignActive& action);
Fx handle(const Reducer& reducer, State& state, const actions::ClearError& action);

} // namespace AppFeature
