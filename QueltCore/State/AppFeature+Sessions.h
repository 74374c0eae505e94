#pragma once

// The session list, selection, creation and deletion.

#include "AppFeatureReducer.h"

namespace AppFeature {

// Writes the live session list of the current folder to its cache file and cache entry.
void persistActiveSessionsCache(const Reducer& reducer, State& state);

} // namespace AppFeature
