#pragma once

// Re-reading the open chat from the engine: messagesLoaded, activeSessionReconciled and the re-read loop.

#include "AppFeatureReducer.h"

#include "Models/OCSessionStatus.h"

#include <optional>
#include <vector>

namespace AppFeature {

// What the engine holds for one session at one moment.
struct SessionSnapshot {
    State::Transcript messages;               // those equal to the shown ones are the shown elements
    std::vector<OCQuestionRequest> questions; // every session's of the folder, not filtered
    std::optional<OCSessionStatus> status;    // none when the engine lists no status for the session

    bool operator==(const SessionSnapshot&) const = default;
};

// While a turn streams, the loop re-reads only this many of the chat's last messages: far more than
// a turn adds in two seconds, and the same work at 50 messages and at 5,000. A read of the whole
// chat follows the turn's end (a finished reply reads the session again at once).
inline constexpr int loopReadMessageCount = 20;

// Reads the session's messages (its last `lastMessages` only, when given), the folder's pending
// questions and the session's status at once. The messages are decoded and compared with `shown`
// (the transcript when the read was asked for) off the main thread. The first failure in that
// order fails the snapshot; the reads still running are aborted first.
QCoro::Task<SessionSnapshot> sessionSnapshot(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                             QString directory, State::Transcript shown,
                                             std::optional<int> lastMessages, CancellationToken token);

// One re-read of a session's whole transcript (messages, questions, status at once) after `delayMs`;
// `shown` is the transcript it is merged into, as it stands now.
Fx reconcileSessionEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                          const QString& directory, qint64 delayMs, const State::Transcript& shown);
// The 2-second re-read loop of a session, under ReconciliationCancelID::polling; it reads the last
// loopReadMessageCount messages.
Fx reconcileSessionLoopEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor,
                              const QString& sessionID, const QString& directory, const State::Transcript& shown);
// The re-read loop of the open chat when there is one and the engine runs; otherwise none.
Fx reconcileActiveSessionLoopIfPossible(const Reducer& reducer, const std::optional<QString>& activeSession,
                                        const State& state);

// Merges a snapshot of `sessionID` into the state when that chat is open (otherwise changes nothing
// and answers false). Answers whether the engine's side counts as answered: a message at least as
// new as the prompt (with a second's tolerance), a busy or retrying status, or any assistant reply.
bool applySessionReconciliation(const Reducer& reducer, const QString& sessionID, const State::Transcript& messages,
                                const std::vector<OCQuestionRequest>& questions,
                                const std::optional<OCSessionStatus>& status, State& state);

Fx handle(const Reducer& reducer, State& state, const actions::MessagesLoaded& action);
Fx handle(const Reducer& reducer, State& state, const actions::ActiveSessionReconciled& action);

} // namespace AppFeature
