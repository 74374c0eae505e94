#pragma once

// Switching the project folder: setWorkspace, openLocalProject.

#include "AppFeatureReducer.h"

namespace AppFeature {

Fx handle(const Reducer& reducer, State& state, const actions::SetWorkspace& action);
Fx handle(const Reducer& reducer, State& state, const actions::OpenLocalProject& action);

// Switches the project folder to `path`: refuses a path that is no acceptable project folder
// (lastError, nothing else changes); otherwise parks the old folder's list, brings in the new
// one's, keeps the recent lists, clears the chat (and the composer when `resetComposer`), and
// re-lists the sessions with a running engine or starts one.
Fx switchToLocalWorkspace(const Reducer& reducer, const QString& path, State& state, bool resetComposer);
// A folder's short name: its last path component, trimmed; "" when that is empty.
QString projectDisplayName(const QString& path);

} // namespace AppFeature
