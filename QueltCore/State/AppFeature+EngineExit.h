#pragma once

// The running engine ending by itself: said in the banner and started again once; a second end
// within a minute of the last one is left standing (the banner keeps how it ended) until the user
// acts: a key change or a folder switch starts the engine again, as does a relaunch.

#include "AppFeatureReducer.h"

namespace AppFeature {

// Two ends of the engine closer than this stop the restarts.
inline constexpr qint64 engineRestartWindowMs = 60'000;

// Watches the engine of `descriptor` and sends sidecarExited when it ends by itself; an engine the
// app stops ends the watch silently. Under SidecarCancelID::exitWatch with cancel in flight.
Fx engineExitWatchEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor);

Fx handle(const Reducer& reducer, State& state, const actions::SidecarExited& action);

// The engine is gone (being stopped, or ended): not ready, no descriptor, no stream, nothing working
// on it and none of its prompts waiting.
void forgetEngine(State& state);

// The banner's text: the engine stopped, and either that it is being restarted or how it ended
// and what starts it again.
QString engineStoppedMessage(AppLanguage language, const actions::SidecarExited& exit, bool restarting);

} // namespace AppFeature
