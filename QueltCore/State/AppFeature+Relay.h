#pragma once

// The cloud relay: registration, the poll loop, pushes.
//
// Every relay call after the registration carries the session's desktop token alone, never the
// account's bearer token. What other devices send is taken with care: a text becomes a prompt of
// its session; an approval is honoured only for a permission request this app's engine asked and
// has not yet seen answered (any session: every session's requests are forwarded), and only with a
// known reply ("once", "always", "reject"; none means "once"); anything else is dropped.
//
// Registrations and pushes run under RelayTrafficCancelID, the poll loop under RelayCancelID, so
// stopping the relay (disableRelay, sign-out) leaves nothing in flight towards any cloud.

#include "AppFeatureReducer.h"

namespace AppFeature {

// Registrations, snapshots and pushes in flight (several at once; never cancel-in-flight).
enum class RelayTrafficCancelID { traffic };

Fx handle(const Reducer&, State&, const actions::EnableRelay&);
Fx handle(const Reducer&, State&, const actions::RelayRegistered&);
Fx handle(const Reducer&, State&, const actions::RelayRegisterFailed&);
Fx handle(const Reducer&, State&, const actions::RelayPollTick&);
Fx handle(const Reducer&, State&, const actions::RelayPromptReceived&);
Fx handle(const Reducer&, State&, const actions::RelayPublishSnapshot&);
Fx handle(const Reducer&, State&, const actions::RelayPushResult&);
Fx handle(const Reducer&, State&, const actions::RelayPushStatus&);
Fx handle(const Reducer&, State&, const actions::RelayPushFailed&);
Fx handle(const Reducer&, State&, const actions::RelayPollCursorUpdated&);
Fx handle(const Reducer&, State&, const actions::DisableRelay&);

// Forgets every token and cursor, turns polling off and cancels the loop and all relay traffic.
Fx stopRelay(State& state);
// Lets every session's registration be tried (and a failure be said) once more: at a new
// connection to the engine's event stream, and when the relay stops.
void forgetRelayRegistrationTries(State& state);

// {"type":"snapshot","sessionID":…,"title":…,"messages":[…]} in this key order, the title left
// out when there is none, each message as the engine's record. Throws json::EncodingError.
QString makeRelaySnapshotJSON(const QString& sessionID, const std::optional<QString>& title,
                              const std::vector<OCMessage>& messages);

// Where relay calls go: the context's cloud, else the default cloud.
QUrl relayBaseURL(const State& state);

} // namespace AppFeature
