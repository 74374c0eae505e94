#include "AppFeature+Prompts.h"

#include "AppFeature+SessionRules.h"

#include "Async/FanOut.h"
#include "Sidecar/SidecarAPI.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace AppFeature {

namespace {

// Removes the request with this id from every chat's list and drops the chats left without any.
template <class Request>
void removeFromEveryChat(State& state, const QString& requestID, QList<Request> PendingPrompts::*list)
{
    for (auto it = state.pendingPrompts.begin(); it != state.pendingPrompts.end();) {
        ((*it).*list).removeIf([&](const Request& r) { return r.id == requestID; });
        if (it->permissions.isEmpty() && it->questions.isEmpty())
            it = state.pendingPrompts.erase(it);
        else
            ++it;
    }
}

// The chat holding a pending request and that chat's prompts; none when no chat holds it.
template <class Request>
std::optional<std::pair<QString, PendingPrompts>> chatHolding(const State& state, const QString& requestID,
                                                              QList<Request> PendingPrompts::*list)
{
    for (auto it = state.pendingPrompts.cbegin(); it != state.pendingPrompts.cend(); ++it)
        for (const Request& request : (*it).*list)
            if (request.id == requestID)
                return std::pair{it.key(), *it};
    return std::nullopt;
}

// Where a reply goes: the folder the engine asked in, else the chat's folder, else the current
// folder as stored.
QString replyFolder(const std::optional<QString>& sessionID, const QString& askedFolder, const State& state)
{
    if (!askedFolder.isEmpty())
        return askedFolder;
    return sessionID ? directoryForSession(*sessionID, state) : state.workspacePath;
}

// The ids of the requests this app holds for a folder: a re-read of that folder settles those the
// engine no longer lists, and only those (a request asked while the read was under way stays).
QSet<QString> requestIDsOfFolder(const State& state, const QString& folder)
{
    QSet<QString> ids;
    for (const PendingPrompts& prompts : state.pendingPrompts) {
        if (!sameFolder(prompts.folder, folder))
            continue;
        for (const OCPermissionRequest& request : prompts.permissions)
            ids.insert(request.id);
        for (const OCQuestionRequest& question : prompts.questions)
            ids.insert(question.id);
    }
    for (auto it = state.askedPermissions.cbegin(); it != state.askedPermissions.cend(); ++it)
        if (sameFolder(it->folder, folder))
            ids.insert(it.key());
    return ids;
}

// Appends the request to its chat's list unless that list holds its id already.
template <class Request>
void queueOnce(State& state, const Request& request, const QString& folder, QList<Request> PendingPrompts::*list)
{
    PendingPrompts& prompts = state.pendingPrompts[request.sessionID];
    if (prompts.folder.isEmpty())
        prompts.folder = folder;
    QList<Request>& requests = prompts.*list;
    const bool queued =
        std::any_of(requests.cbegin(), requests.cend(), [&](const Request& r) { return r.id == request.id; });
    if (!queued)
        requests.append(request);
}

} // namespace

void addPendingPermission(State& state, const OCPermissionRequest& request, const QString& folder)
{
    if (request.id.isEmpty())
        return;
    state.askedPermissions.insert(request.id, AskedPermission{request.sessionID, folder});
    queueOnce(state, request, folder, &PendingPrompts::permissions);
}

void removePendingPermission(State& state, const QString& requestID, bool forgetAsked)
{
    removeFromEveryChat(state, requestID, &PendingPrompts::permissions);
    if (forgetAsked)
        state.askedPermissions.remove(requestID);
}

void removePendingQuestion(State& state, const QString& requestID)
{
    removeFromEveryChat(state, requestID, &PendingPrompts::questions);
}

void replaceSessionQuestions(State& state, const QString& sessionID, const QString& folder,
                             const std::vector<OCQuestionRequest>& questions)
{
    PendingPrompts prompts = state.pendingPrompts.value(sessionID);
    prompts.questions.clear();
    for (const OCQuestionRequest& question : questions)
        if (question.sessionID == sessionID)
            prompts.questions.append(question);
    if (prompts.folder.isEmpty())
        prompts.folder = folder;
    if (prompts.permissions.isEmpty() && prompts.questions.isEmpty())
        state.pendingPrompts.remove(sessionID);
    else
        state.pendingPrompts.insert(sessionID, prompts);
}

void forgetEngineWork(State& state)
{
    state.pendingPrompts.clear();
    state.askedPermissions.clear();
    state.streamedParts.clear();
}

Fx pendingPromptsRereadEffect(const State& state, const QString& folder)
{
    if (!state.runtimeDescriptor || folder.isEmpty())
        return Fx::none();
    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    const QSet<QString> held = requestIDsOfFolder(state, folder);
    return Fx::run(
        [descriptor, folder, held](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            const std::optional<QString> directory = folder;
            const auto permissions = [descriptor, directory](CancellationToken t) {
                return SidecarAPI::listPermissions(descriptor, directory, std::move(t));
            };
            const auto questions = [descriptor, directory](CancellationToken t) {
                return SidecarAPI::listQuestions(descriptor, directory, std::move(t));
            };
            auto lists = co_await fanOut(context.token, permissions, questions);
            actions::PendingPromptsLoaded loaded;
            loaded.directory = folder;
            loaded.permissions = std::move(std::get<0>(lists));
            loaded.questions = std::move(std::get<1>(lists));
            QSet<QString> settled = held;
            for (const OCPermissionRequest& request : loaded.permissions)
                settled.remove(request.id);
            for (const OCQuestionRequest& question : loaded.questions)
                settled.remove(question.id);
            loaded.settledIDs = QStringList(settled.cbegin(), settled.cend());
            loaded.settledIDs.sort();
            send(loaded);
        },
        [](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << QStringLiteral("[QueltCode] fetch pending prompts failed: ") + failure.description;
            return std::nullopt;
        });
}

Fx handle(const Reducer& reducer, State& state, const actions::SetPermissionMode& action)
{
    state.permissionMode = action.mode;
    reducer.appPreferencesStore.savePermissionMode(json::toString(action.mode));
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::ApprovePermission& action)
{
    // The chat and folder the engine asked in, remembered for every chat (a relayed approval may
    // answer a chat of another folder).
    std::optional<QString> sessionID;
    QString askedFolder;
    if (const auto asked = state.askedPermissions.constFind(action.requestID); asked != state.askedPermissions.cend()) {
        sessionID = asked->sessionID;
        askedFolder = asked->folder;
    } else if (const auto holding = chatHolding(state, action.requestID, &PendingPrompts::permissions)) {
        sessionID = holding->first;
        askedFolder = holding->second.folder;
    }
    removePendingPermission(state, action.requestID, false);
    if (!state.runtimeDescriptor)
        return Fx::none();

    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    const QString requestID = action.requestID;
    const OCPermissionReply reply = action.reply;
    const std::optional<QString> folder = replyFolder(sessionID, askedFolder, state);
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
    // The engine took the answer: a relayed approval for it would answer twice.
    removePendingPermission(state, action.requestID, true);
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::AnswerQuestion& action)
{
    const auto holding = chatHolding(state, action.requestID, &PendingPrompts::questions);
    const std::optional<QString> sessionID = holding ? std::optional(holding->first) : std::nullopt;
    removePendingQuestion(state, action.requestID);
    if (!state.runtimeDescriptor)
        return Fx::none();

    const QString folder = replyFolder(sessionID, holding ? holding->second.folder : QString(), state);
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
            const std::optional<QString> directory = folder;
            co_await SidecarAPI::replyQuestion(descriptor, requestID, answers, directory, context.token);
            actions::QuestionAnswered answered;
            answered.requestID = requestID;
            send(answered);
            if (sessionID) {
                // Re-read the session as after a prompt.
                actions::PromptSent sent;
                sent.sessionID = *sessionID;
                sent.directory = folder;
                send(sent);
            }
        },
        [sessionID, folder](const EffectFailure& failure) -> std::optional<Action> {
            actions::QuestionReplyFailed failed;
            failed.sessionID = sessionID;
            failed.directory = folder;
            failed.message = failure.description;
            return failed;
        });
}

Fx handle(const Reducer&, State& state, const actions::QuestionAnswered& action)
{
    removePendingQuestion(state, action.requestID);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::QuestionReplyFailed& action)
{
    qInfo().noquote() << QStringLiteral("[QueltCode] question reply failed: ") + action.message;
    // The engine did not get the answers, so it is not working on them: a chat left working would
    // refuse every send until Stop.
    if (action.sessionID && action.sessionID == state.activeSessionID())
        state.stopStreaming();
    // A question the engine still waits on comes back.
    return pendingPromptsRereadEffect(state, action.directory);
}

Fx handle(const Reducer&, State& state, const actions::PendingPromptsLoaded& action)
{
    // Without an engine nothing listed can be answered any more.
    if (!state.runtimeDescriptor)
        return Fx::none();
    for (const QString& id : action.settledIDs) {
        removePendingPermission(state, id, true);
        removePendingQuestion(state, id);
    }
    for (const OCPermissionRequest& request : action.permissions)
        addPendingPermission(state, request, action.directory);
    for (const OCQuestionRequest& question : action.questions)
        queueOnce(state, question, action.directory, &PendingPrompts::questions);

    const std::optional<QString> active = state.activeSessionID();
    const bool openChatAsks = active && std::any_of(action.questions.begin(), action.questions.end(),
                                                    [&](const OCQuestionRequest& q) { return q.sessionID == *active; });
    if (!openChatAsks)
        return Fx::none();
    // The engine waits for the user: nothing to re-read until they answer.
    state.stopStreaming();
    return Fx::cancel(ReconciliationCancelID::polling);
}

} // namespace AppFeature
