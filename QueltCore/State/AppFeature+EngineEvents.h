#pragma once

// What each engine event does to the open chat, the session lists and the pending prompts: sseEvent.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
