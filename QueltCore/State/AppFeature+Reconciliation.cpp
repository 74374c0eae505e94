#include "AppFeature+Reconciliation.h"

#include "AppFeature+Prompts.h"
#include "AppFeature+SessionRules.h"
#include "StreamedParts.h"
#include "TranscriptMerge.h"

#include "Async/FanOut.h"
#include "Async/OffThread.h"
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

// Whether the engine's transcript holds a message at least as new as the current prompt. From the
// end: the newest messages are there.
bool holdsFreshMessage(const State::Transcript& messages, const std::optional<QDateTime>& streamingStartedAt)
{
    for (auto it = messages.end(); it != messages.begin();) {
        const OCMessage& message = *--it;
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

// The session's messages (the last `lastMessages`, when given), with those equal to the shown ones
// replaced by the shown elements. Decoding and comparing a long chat take far longer than a frame,
// so both run on a worker; the main thread then merges by pointer.
QCoro::Task<State::Transcript> readTranscript(SidecarRuntimeDescriptor descriptor, QString sessionID, QString directory,
                                              State::Transcript shown, std::optional<int> lastMessages,
                                              CancellationToken token)
{
    std::vector<OCMessage> read;
    if (lastMessages)
        read = co_await SidecarAPI::loadLatestMessages(descriptor, sessionID, *lastMessages, directory, token);
    else
        read = co_await SidecarAPI::loadMessages(descriptor, sessionID, directory, token);
    auto share = [read = std::move(read), shown = std::move(shown)]() mutable {
        return shareShown(std::move(read), shown);
    };
    State::Transcript messages = co_await offThread(std::move(share));
    token.throwIfCancelled();
    co_return messages;
}

} // namespace

QCoro::Task<SessionSnapshot> sessionSnapshot(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                             QString directory, State::Transcript shown,
                                             std::optional<int> lastMessages, CancellationToken token)
{
    // Named, not temporaries: GCC 12 destroys a lambda temporary of a co_await expression twice.
    const auto messages = [descriptor, sessionID, directory, shown, lastMessages](CancellationToken t) {
        return readTranscript(descriptor, sessionID, directory, shown, lastMessages, std::move(t));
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
                          const QString& directory, qint64 delayMs, const State::Transcript& shown)
{
    return Fx::run(
        [descriptor, sessionID, directory, delayMs, shown](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            if (delayMs > 0)
                co_await context.sleep(delayMs);
            SessionSnapshot snapshot =
                co_await sessionSnapshot(descriptor, sessionID, directory, shown, std::nullopt, context.token);
            send(reconciled(sessionID, std::move(snapshot)));
        },
        [sessionID](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << QStringLiteral("[QueltCode] session reconcile failed for ") + sessionID +
                                     QStringLiteral(": ") + failure.description;
            return std::nullopt;
        });
}

Fx reconcileSessionLoopEffect(const Reducer&, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                              const QString& directory, const State::Transcript& shown)
{
    // Runs until cancelled: a settled answer, a new prompt or a chat switch stops it from outside.
    // Messages that changed since `shown` are compared on the main thread, at most the few it reads.
    return Fx::run([descriptor, sessionID, directory, shown](Send<Action> send, EffectContext context) -> QCoro::Task<> {
               co_await context.sleep(loopIntervalMs);
               while (!context.isCancelled()) {
                   Outcome<SessionSnapshot> outcome = co_await capture(sessionSnapshot(
                       descriptor, sessionID, directory, shown, loopReadMessageCount, context.token));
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
                                      directoryForSession(*activeSession, state), state.messages);
}

bool applySessionReconciliation(const Reducer& reducer, const QString& sessionID, const State::Transcript& messages,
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
        // The engine's copy replaces ours from the read's first message on (a read of the last
        // messages leaves the older ones), optimistic prompts included, but a read older than what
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
        const auto lastAssistant =
            messages.lastIndexWhere([](const OCMessage& m) { return m.info.role == QLatin1String("assistant"); });
        if (lastAssistant && messages.at(*lastAssistant).info.time.completed && !working)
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
    state.messages = streamed_parts::fillIn(state, action.sessionID, State::Transcript(action.messages));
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
