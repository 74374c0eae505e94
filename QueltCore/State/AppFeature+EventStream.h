#pragma once

// The engine's event-stream loop and its reconnect: sseConnected, sseDisconnected.

#include "AppFeatureReducer.h"

namespace AppFeature {

// Text deltas of one part are merged over windows of this length before they reach the store.
inline constexpr qint64 eventStreamDeltaWindowMs = 150;
// A stream that ended or failed is reopened after this wait.
inline constexpr qint64 eventStreamReconnectDelayMs = 2000;

Fx handle(const Reducer& reducer, State& state, const actions::SseConnected& action);
Fx handle(const Reducer& reducer, State& state, const actions::SseDisconnected& action);

// The stream loop over `descriptor`: sseConnected, then every event (deltas merged) as sseEvent,
// each handled by the store before the next is read, then sseDisconnected when the stream ends or
// fails. Logs its first events, its end and its failure. The caller makes it cancellable.
Fx eventStreamLoopEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor);
// The 2-second wait on the store's clock, then a stream loop that logs nothing. The caller makes
// it cancellable; a cancelled wait ends without sending.
Fx eventStreamReconnectEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor);

} // namespace AppFeature
