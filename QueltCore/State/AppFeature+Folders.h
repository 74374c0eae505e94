#pragma once

// Switching the project folder: setWorkspace, openLocalProject.

#include "AppFeatureReducer.h"

namespace AppFeature {

// Switches the project folder to `path` (already canonical): parks the old folder's list, brings in
// the new one's, keeps the recent lists, clears the chat, and re-lists or starts the engine.
Fx switchToLocalWorkspace(const Reducer& reducer, const QString& path, State& state, bool resetComposer);
// A folder's short name: its last path component.
QString projectDisplayName(const QString& path);

} // namespace AppFeature
