#include "AppFeature+Prompts.h"

#include "AppFeature+SessionRules.h"

#include "Sidecar/SidecarAPI.h"

#include <QDebug>

#include <algorithm>

namespace AppFeature {

namespace {

template <class Request>
std::optional<QString> sessionOfRequest(const QList<Request>& requests, const QString& requestID)
{
    for (const Request& request : requests)
        if (request.id == requestID)
            return request.sessionID;
    return std::nullopt;
}

// The folder of a reply: the prompt's session's folder, else the current folder as stored.
QString replyFolder(const std::optional<QString>& sessionID, const State& state)
{
    return sessionID ? directoryForSession(*sessionID, state) : state.workspacePath;
}

} // namespace

void rememberAskedPermission(State& state, const QString& requestID)
{
    if (requestID.isEmpty())
        return;
    QStringList& ids = state.askedPermissionIDs;
    const auto at = std::lower_bound(ids.begin(), ids.end(), requestID);
    if (at == ids.end() || *at != requestID)
        ids.insert(at, requestID);
}

void forgetAskedPermission(State& state, const QString& requestID)
{
    QStringList& ids = state.askedPermissionIDs;
    const auto at = std::lower_bound(ids.cbegin(), ids.cend(), requestID);
    if (at != ids.cend() && *at == requestID)
        ids.removeAt(at - ids.cbegin());
}

Fx handle(const Reducer& reducer, State& state, const actions::SetPermissionMode& action)
{
    state.permissionMode = action.mode;
    reducer.appPreferencesStore.savePermissionMode(json::toString(action.mode));
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::ApprovePermission& action)
{
    const std::optional<QString> sessionID = sessionOfRequest(state.pendingPermissions, action.requestID);
    state.pendingPermissions.removeIf([&](const OCPermissionRequest& r) { return r.id == action.requestID; });
    if (!state.runtimeDescriptor)
        return Fx::none();

    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    const QString requestID = action.requestID;
    const OCPermissionReply reply = action.reply;
    const std::optional<QString> folder = replyFolder(sessionID, state);
    return Fx::run(
        [descriptor, requestID, reply, folder](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            co_await SidecarAPI::replyPermission(descriptor, requestID, reply, folder, context.token);
            actions::PermissionReplied replied;
            replied.requestID = requestID;
            send(replied);
        },
        [](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << QStringLiteral("[QueltCode] permission reply failed: ") + failure.description;
            return std::nullopt;
        });
}

Fx handle(const Reducer&, State& state, const actions::PermissionReplied& action)
{
    state.pendingPermissions.removeIf([&](const OCPermissionRequest& r) { return r.id == action.requestID; });
    // The engine took the answer: a relayed approval for it would answer twice.
    forgetAskedPermission(state, action.requestID);
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::AnswerQuestion& action)
{
    const std::optional<QString> sessionID = sessionOfRequest(state.pendingQuestions, action.requestID);
    state.pendingQuestions.removeIf([&](const OCQuestionRequest& q) { return q.id == action.requestID; });
    if (!state.runtimeDescriptor)
        return Fx::none();

    const std::optional<QString> folder = replyFolder(sessionID, state);
    if (sessionID && sessionID == state.activeSessionID()) {
        // The engine goes back to work on the open chat as soon as it has the answers.
        state.isStreaming = true;
        state.streamingStartedAt = reducer.now();
        state.lastError.reset();
    }

    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    const QString requestID = action.requestID;
    const actions::QuestionAnswers answers = action.answers;
    return Fx::run(
        [descriptor, requestID, answers, folder, sessionID](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            co_await SidecarAPI::replyQuestion(descriptor, requestID, answers, folder, context.token);
            actions::QuestionAnswered answered;
            answered.requestID = requestID;
            send(answered);
            if (sessionID) {
                // Re-read the session as after a prompt.
                actions::PromptSent sent;
                sent.sessionID = *sessionID;
                sent.directory = *folder;
                send(sent);
            }
        },
        [](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << QStringLiteral("[QueltCode] question reply failed: ") + failure.description;
            return std::nullopt;
        });
}

Fx handle(const Reducer&, State& state, const actions::QuestionAnswered& action)
{
    state.pendingQuestions.removeIf([&](const OCQuestionRequest& q) { return q.id == action.requestID; });
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::QuestionsLoaded& action)
{
    const std::optional<QString> active = state.activeSessionID();
    state.pendingQuestions.clear();
    if (!active)
        return Fx::none();
    for (const OCQuestionRequest& question : action.questions)
        if (question.sessionID == *active)
            state.pendingQuestions.append(question);
    if (state.pendingQuestions.isEmpty())
        return Fx::none();
    // The engine waits for the user: nothing to re-read until they answer.
    state.stopStreaming();
    return Fx::cancel(ReconciliationCancelID::polling);
}

} // namespace AppFeature
