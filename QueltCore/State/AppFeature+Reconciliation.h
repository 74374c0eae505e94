#pragma once

// Re-reading the open chat from the engine: messagesLoaded, activeSessionReconciled and the re-read loop.

#include "AppFeatureReducer.h"

namespace AppFeature {

// One re-read of a session (messages, questions, status at once) after `delayMs`.
Fx reconcileSessionEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                          const QString& directory, qint64 delayMs);
// The 2-second re-read loop of a session, under ReconciliationCancelID::polling.
Fx reconcileSessionLoopEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor,
                              const QString& sessionID, const QString& directory);
// The re-read loop of the open chat when there is one and the engine runs; otherwise none.
Fx reconcileActiveSessionLoopIfPossible(const Reducer& reducer, const std::optional<QString>& activeSession,
                                        const State& state);

} // namespace AppFeature
