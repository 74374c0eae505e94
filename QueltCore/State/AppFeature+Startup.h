#pragma once

// Start-up and the engine start: task, sidecarStarted, sidecarFailed; startSidecar.

#include "AppFeatureReducer.h"

namespace AppFeature {

// Prepares the engine's profile and starts it in `workspacePath` (the profile folder when empty);
// sends exactly one of sidecarStarted and sidecarFailed. The cloud context is accepted and unused:
// nothing of the cloud account reaches the engine.
Fx startSidecar(const Reducer& reducer, const QString& workspacePath,
                const std::optional<CloudDashboardContext>& cloudContext);

} // namespace AppFeature
