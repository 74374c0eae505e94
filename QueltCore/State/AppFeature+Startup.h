#pragma once

// Start-up and the engine start: task, sidecarStarted, sidecarFailed; startSidecar.

#include "AppFeatureReducer.h"

namespace AppFeature {

// Every engine start, and the stop-then-start after a provider-key change, run under this id.
// Starts never cancel each other (concurrent starts share the supervisor's one boot and get the
// same engine); a key change cancels them all before it stops the engine, so a start that read the
// old keys neither leaves an engine behind nor reports after the restart.
enum class EngineStartCancelID { start };

Fx handle(const Reducer& reducer, State& state, const actions::Task& action);
Fx handle(const Reducer& reducer, State& state, const actions::SidecarStarted& action);
Fx handle(const Reducer& reducer, State& state, const actions::SidecarFailed& action);

// Work an engine start waits for before it reads the keys (the provider-key pull of a sign-in).
using EngineStartPrelude = std::function<QCoro::Task<>(EffectContext)>;

// Prepares the engine's profile and starts it in `workspacePath` (the profile folder when empty),
// after `prelude` when one is given; sends exactly one of sidecarStarted and sidecarFailed, unless
// a key change or sign-out cancels it first. Marks the start as under way (sidecarStarting). The
// callers pass the state's folder; nothing of the cloud account reaches the engine.
Fx startSidecar(const Reducer& reducer, State& state, const QString& workspacePath,
                EngineStartPrelude prelude = {});

// The cloud context start-up begins with: the environment's, else the stored sign-in's; kept only
// when it holds an access token. Makes no request; a failure to build either gives none.
std::optional<CloudDashboardContext> startupCloudContext(const CloudServiceClient& cloud);

} // namespace AppFeature
