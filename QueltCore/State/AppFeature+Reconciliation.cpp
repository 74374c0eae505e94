#include "AppFeature+Reconciliation.h"

#include "AppFeature+Prompts.h"
#include "AppFeature+SessionRules.h"
#include "StreamedParts.h"
#include "TranscriptMerge.h"

#include "Async/FanOut.h"
#include "Async/Outcome.h"
#include "Sidecar/SidecarAPI.h"

#include <QDebug>

#include <algorithm>

namespace AppFeature {

namespace {

constexpr qint64 loopIntervalMs = 2000;
// An engine message created up to this long before the prompt's stamp still counts as its answer:
// the engine's clock and ours are read a moment apart.
constexpr double freshnessToleranceMs = 1000;

bool isOptimistic(const OCMessage& message)
{
    return message.info.id.startsWith(QLatin1String("user-pending-"));
}

Action reconciled(const QString& sessionID, SessionSnapshot snapshot)
{
    actions::ActiveSessionReconciled action;
    action.sessionID = sessionID;
    action.messages = std::move(snapshot.messages);
    action.questions = std::move(snapshot.questions);
    action.status = std::move(snapshot.status);
    return action;
}

// Whether the engine's transcript holds a message at least as new as the current prompt.
bool holdsFreshMessage(const std::vector<OCMessage>& messages, const std::optional<QDateTime>& streamingStartedAt)
{
    for (const OCMessage& message : messages) {
        if (isOptimistic(message))
            continue;
        if (!streamingStartedAt)
            return true;
        if (!message.info.time.created)
            continue;
        if (*message.info.time.created >= double(streamingStartedAt->toMSecsSinceEpoch()) - freshnessToleranceMs)
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<SessionSnapshot> sessionSnapshot(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                             QString directory, CancellationToken token)
{
    // Named, not temporaries: GCC 12 destroys a lambda temporary of a co_await expression twice.
    const auto messages = [descriptor, sessionID, directory](CancellationToken t) {
        return SidecarAPI::loadMessages(descriptor, sessionID, directory, std::move(t));
    };
    const auto questions = [descriptor, directory](CancellationToken t) {
        return SidecarAPI::listQuestions(descriptor, directory, std::move(t));
    };
    const auto statuses = [descriptor, directory](CancellationToken t) {
        return SidecarAPI::listSessionStatuses(descriptor, directory, std::move(t));
    };
    auto results = co_await fanOut(std::move(token), messages, questions, statuses);
    SessionSnapshot snapshot;
    snapshot.messages = std::move(std::get<0>(results));
    snapshot.questions = std::move(std::get<1>(results));
    const auto& statusOf = std::get<2>(results);
    if (const auto it = statusOf.find(sessionID); it != statusOf.end())
        snapshot.status = it->second;
    co_return snapshot;
}

Fx reconcileSessionEffect(const Reducer&, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                          const QString& directory, qint64 delayMs)
{
    return Fx::run(
        [descriptor, sessionID, directory, delayMs](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            if (delayMs > 0)
                co_await context.sleep(delayMs);
            SessionSnapshot snapshot = co_await sessionSnapshot(descriptor, sessionID, directory, context.token);
            send(reconciled(sessionID, std::move(snapshot)));
        },
        [sessionID](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << QStringLiteral("[QueltCode] session reconcile failed for ") + sessionID +
                                     QStringLiteral(": ") + failure.description;
            return std::nullopt;
        });
}

Fx reconcileSessionLoopEffect(const Reducer&, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                              const QString& directory)
{
    // Runs until cancelled: a settled answer, a new prompt or a chat switch stops it from outside.
    return Fx::run([descriptor, sessionID, directory](Send<Action> send, EffectContext context) -> QCoro::Task<> {
               co_await context.sleep(loopIntervalMs);
               while (!context.isCancelled()) {
                   Outcome<SessionSnapshot> outcome =
                       co_await capture(sessionSnapshot(descriptor, sessionID, directory, context.token));
                   if (outcome.hasValue())
                       send(reconciled(sessionID, std::move(outcome).value()));
                   else
                       qInfo().noquote() << QStringLiteral("[QueltCode] session reconcile loop failed for ") +
                                                sessionID + QStringLiteral(": ") + describeFailure(outcome.error());
                   co_await context.sleep(loopIntervalMs);
               }
           })
        .cancellable(ReconciliationCancelID::polling, CancelInFlight::yes);
}

Fx reconcileActiveSessionLoopIfPossible(const Reducer& reducer, const std::optional<QString>& activeSession,
                                        const State& state)
{
    if (!state.runtimeDescriptor || !activeSession)
        return Fx::none();
    return reconcileSessionLoopEffect(reducer, *state.runtimeDescriptor, *activeSession,
                                      directoryForSession(*activeSession, state));
}

bool applySessionReconciliation(const Reducer& reducer, const QString& sessionID,
                                const std::vector<OCMessage>& messages,
                                const std::vector<OCQuestionRequest>& questions,
                                const std::optional<OCSessionStatus>& status, State& state)
{
    if (state.activeSessionID() != sessionID)
        return false;

    replaceSessionQuestions(state, sessionID, directoryForSession(sessionID, state), questions);
    const bool sessionAsks = std::any_of(questions.begin(), questions.end(),
                                         [&](const OCQuestionRequest& q) { return q.sessionID == sessionID; });

    bool fresh = false;
    if (!messages.empty()) {
        fresh = holdsFreshMessage(messages, state.streamingStartedAt);
        // The engine's copy replaces ours, optimistic prompts included, but a read older than what
        // the stream has shown never takes text back.
        state.messages = mergeReadTranscript(state.messages, streamed_parts::fillIn(state, sessionID, messages));
    }

    const bool busyOrRetry =
        status && (status->type == QLatin1String("busy") || status->type == QLatin1String("retry"));
    const bool hasAssistant = std::any_of(messages.begin(), messages.end(), [](const OCMessage& m) {
        return m.info.role == QLatin1String("assistant");
    });
    const bool working = openCodeMessageTimelineIsWorking(state.messages);

    if (sessionAsks) {
        // The engine waits for the user.
        state.stopStreaming();
        state.lastError.reset();
        return true;
    }

    if (status) {
        if (status->type == QLatin1String("busy")) {
            state.startStreaming(reducer.now());
            state.lastError.reset();
        } else if (status->type == QLatin1String("retry")) {
            state.startStreaming(reducer.now());
            state.lastError = status->message;
        } else if (status->type == QLatin1String("idle") && !working) {
            state.stopStreaming();
        }
    }
    if (working)
        state.startStreaming(reducer.now());

    if (!messages.empty()) {
        // Only the latest reply decides; a finished one ends streaming even against a busy status.
        const auto lastAssistant = std::find_if(messages.rbegin(), messages.rend(), [](const OCMessage& m) {
            return m.info.role == QLatin1String("assistant");
        });
        if (lastAssistant != messages.rend() && lastAssistant->info.time.completed && !working)
            state.stopStreaming();
    }

    return fresh || busyOrRetry || hasAssistant;
}

Fx handle(const Reducer& reducer, State& state, const actions::MessagesLoaded& action)
{
    // A load answers the chat it was made for; one that lands after a switch belongs to another chat.
    if (state.activeSessionID() != action.sessionID) {
        qInfo().noquote() << QStringLiteral("[QueltCode] messagesLoaded: dropped a load made for another chat");
        return Fx::none();
    }
    state.messages = State::Transcript(streamed_parts::fillIn(state, action.sessionID, action.messages));
    const bool busyOrRetry = action.status && (action.status->type == QLatin1String("busy")
                                               || action.status->type == QLatin1String("retry"));
    const auto lastAssistant = std::find_if(action.messages.rbegin(), action.messages.rend(), [](const OCMessage& m) {
        return m.info.role == QLatin1String("assistant");
    });
    const bool replyUnderWay = lastAssistant != action.messages.rend() && !lastAssistant->info.time.completed;
    if (!busyOrRetry && !replyUnderWay) {
        state.stopStreaming();
        return Fx::cancel(ReconciliationCancelID::polling);
    }
    // The chat is still at work (a long silent command, say): Stop shows, and the re-read loop sees
    // the work end.
    state.startStreaming(reducer.now());
    if (action.status && action.status->type == QLatin1String("retry"))
        state.lastError = action.status->message;
    return reconcileActiveSessionLoopIfPossible(reducer, action.sessionID, state);
}

Fx handle(const Reducer& reducer, State& state, const actions::ActiveSessionReconciled& action)
{
    const bool answered =
        applySessionReconciliation(reducer, action.sessionID, action.messages, action.questions, action.status, state);
    if (!answered)
        return Fx::none();
    if (!state.isStreaming || !state.pendingQuestions().isEmpty())
        return Fx::cancel(ReconciliationCancelID::polling);
    return Fx::none();
}

} // namespace AppFeature
