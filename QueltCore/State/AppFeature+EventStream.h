#pragma once

// The engine's event-stream loop and its reconnect: sseConnected, sseDisconnected.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
