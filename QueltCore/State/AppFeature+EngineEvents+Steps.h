#pragma once

// The steps of the engine-event fold, shared by the files that hold them. Private to the fold.

#include "AppFeatureReducer.h"

namespace AppFeature::engine_events {

// The open chat starts (or keeps) working. The first start of a working period stamps it and
// starts the re-read loop; a period already under way starts nothing more.
Fx startStreaming(const Reducer& reducer, State& state, const QString& activeSession);
// The same, setting the error banner to `lastError` (absent clears it).
Fx startStreaming(const Reducer& reducer, State& state, const QString& activeSession,
                  const std::optional<QString>& lastError);

// "message.updated", "message.part.updated", "message.part.delta": the transcript of the open chat.
Fx messageUpdated(const Reducer& reducer, State& state, const SidecarEvent& event);
Fx partUpdated(const Reducer& reducer, State& state, const SidecarEvent& event);
Fx partDelta(const Reducer& reducer, State& state, const SidecarEvent& event);

} // namespace AppFeature::engine_events
