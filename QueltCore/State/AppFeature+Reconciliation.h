#pragma once

// Re-reading the open chat from the engine: messagesLoaded, activeSessionReconciled and the re-read loop.

#include "AppFeatureReducer.h"

#include "Models/OCSessionStatus.h"

#include <vector>

namespace AppFeature {

// What the engine holds for one session at one moment.
struct SessionSnapshot {
    std::vector<OCMessage> messages;
    std::vector<OCQuestionRequest> questions; // every session's of the folder, not filtered
    std::optional<OCSessionStatus> status;    // none when the engine lists no status for the session

    bool operator==(const SessionSnapshot&) const = default;
};

// Reads the session's messages, the folder's pending questions and the session's status at once.
// The first failure in that order fails the snapshot; the reads still running are aborted first.
QCoro::Task<SessionSnapshot> sessionSnapshot(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                             QString directory, CancellationToken token);

// One re-read of a session (messages, questions, status at once) after `delayMs`.
Fx reconcileSessionEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                          const QString& directory, qint64 delayMs);
// The 2-second re-read loop of a session, under ReconciliationCancelID::polling.
Fx reconcileSessionLoopEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor,
                              const QString& sessionID, const QString& directory);
// The re-read loop of the open chat when there is one and the engine runs; otherwise none.
Fx reconcileActiveSessionLoopIfPossible(const Reducer& reducer, const std::optional<QString>& activeSession,
                                        const State& state);

// Merges a snapshot of `sessionID` into the state when that chat is open (otherwise changes nothing
// and answers false). Answers whether the engine's side counts as answered: a message at least as
// new as the prompt (with a second's tolerance), a busy or retrying status, or any assistant reply.
bool applySessionReconciliation(const Reducer& reducer, const QString& sessionID,
                                const std::vector<OCMessage>& messages,
                                const std::vector<OCQuestionRequest>& questions,
                                const std::optional<OCSessionStatus>& status, State& state);

Fx handle(const Reducer& reducer, State& state, const actions::MessagesLoaded& action);
Fx handle(const Reducer& reducer, State& state, const actions::ActiveSessionReconciled& action);

} // namespace AppFeature
