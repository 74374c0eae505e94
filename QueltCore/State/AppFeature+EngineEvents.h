#pragma once

// What each engine event does to the open chat, the session lists and the pending prompts: sseEvent.
//
// Events of the open chat fold into its transcript and move its working indicator; events of other
// sessions only clear answered prompts, re-list the folder's chats and reach the relay. Every text
// delta passes through here: the fold finds its message and part by a linear scan and replaces that
// one message, never copying the rest of the transcript.

#include "AppFeatureReducer.h"

#include <vector>

namespace AppFeature {

Fx handle(const Reducer& reducer, State& state, const actions::SseEvent& action);

// Applies one event to the state and returns its follow-up effect (re-reads of the session, the
// session list or the questions); without an engine running, the state still changes.
Fx handleSSEEvent(const Reducer& reducer, State& state, const SidecarEvent& event);

// Whether an event concerns the current project folder: an event naming no folder, or one that
// is no acceptable project folder, does; otherwise the two canonical folders must be one
// (projectPath::sameFolder: the engine names a linked folder by its resolved path).
bool eventTargetsActiveWorkspace(const SidecarEvent& event, const State& state);

// The relay hook: while the relay polls, permission prompts and message events of any session go
// to it as relayPushResult; otherwise (and for every other event) none.
Fx relayForwardEffect(const SidecarEvent& event, const State& state);

// The engine's sessions that are the user's chats: sessions started by a sub-agent (they name a
// parent session) are left out.
std::vector<OCSession> userChats(std::vector<OCSession> sessions);

} // namespace AppFeature
