#include "AppFeature+EngineEvents.h"

#include "AppFeature+EngineEvents+Steps.h"
#include "AppFeature+Prompts.h"
#include "AppFeature+Reconciliation.h"
#include "AppFeature+SessionRules.h"

#include "Sidecar/SidecarAPI.h"

#include <QDebug>

#include <algorithm>

namespace AppFeature {

namespace engine_events {

Fx startStreaming(const Reducer& reducer, State& state, const QString& activeSession)
{
    const bool wasIdle = !state.streamingStartedAt;
    state.startStreaming(reducer.now());
    if (!wasIdle)
        return Fx::none();
    return reconcileActiveSessionLoopIfPossible(reducer, activeSession, state);
}

Fx startStreaming(const Reducer& reducer, State& state, const QString& activeSession,
                  const std::optional<QString>& lastError)
{
    state.lastError = lastError;
    return startStreaming(reducer, state, activeSession);
}

namespace {

constexpr int sessionListLimit = 20;

bool is(const SidecarEvent& event, const char* type)
{
    return event.type == QLatin1String(type);
}

// The event's session when it is the open chat's.
std::optional<QString> openChatSession(const SidecarEvent& event, const State& state)
{
    const std::optional<QString> active = state.activeSessionID();
    if (!event.properties.sessionID || !active || *event.properties.sessionID != *active)
        return std::nullopt;
    return active;
}

// Re-lists the folder's chats. Made for one folder: a switch of folder cancels it, so an answer
// never lands as another folder's list.
Fx sessionListReread(const SidecarRuntimeDescriptor& descriptor, const QString& folder)
{
    const std::optional<QString> directory = folder;
    return Fx::run(
               [descriptor, directory](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                   std::vector<OCSession> sessions =
                       co_await SidecarAPI::listSessions(descriptor, directory, sessionListLimit, context.token);
                   actions::SessionsLoaded loaded;
                   loaded.sessions = userChats(std::move(sessions));
                   loaded.directory = directory;
                   send(loaded);
               },
               [](const EffectFailure& failure) -> std::optional<Action> {
                   qInfo().noquote() << QStringLiteral("[QueltCode] session reload failed: ") + failure.description;
                   return std::nullopt;
               })
        .cancellable(SelectionLoadCancelID::load);
}

Fx sessionError(State& state, const SidecarEvent& event)
{
    if (!openChatSession(event, state))
        return Fx::none();
    state.stopStreaming();
    const auto& error = event.properties.error;
    // A Stop ends the turn with this error: an abort the user asked for is no failure to report.
    if (error && error->name == QLatin1String("MessageAbortedError"))
        return Fx::none();
    state.lastError = error && error->message ? *error->message : appLanguage::text(state.language, AppLanguageCopyKey::unknownError);
    return Fx::none();
}

// An idle signal ends the working period unless the transcript still shows the engine at work.
Fx sessionIdle(State& state)
{
    if (!openCodeMessageTimelineIsWorking(state.messages))
        state.stopStreaming();
    return Fx::none();
}

Fx sessionStatus(const Reducer& reducer, State& state, const SidecarEvent& event)
{
    const std::optional<QString> active = openChatSession(event, state);
    const auto& status = event.properties.status;
    if (!active || !status)
        return Fx::none();
    if (status->type == QLatin1String("busy"))
        return engine_events::startStreaming(reducer, state, *active, std::nullopt);
    if (status->type == QLatin1String("retry"))
        return engine_events::startStreaming(reducer, state, *active, status->message);
    if (status->type == QLatin1String("idle"))
        return sessionIdle(state);
    return Fx::none();
}

Fx sessionListChanged(const State& state, const SidecarEvent& event)
{
    if (!state.runtimeDescriptor || !eventTargetsActiveWorkspace(event, state))
        return Fx::none();
    const std::optional<QString> folder = State::canonicalLocalProjectPath(state.workspacePath);
    if (!folder)
        return Fx::none();
    return sessionListReread(*state.runtimeDescriptor, *folder);
}

// The folder an event was raised in: the engine's own word, else the chat's known folder.
QString folderOfEvent(const SidecarEvent& event, const QString& sessionID, const State& state)
{
    if (event.directory && !event.directory->isEmpty())
        return *event.directory;
    return directoryForSession(sessionID, state);
}

// Kept for whatever chat asked: the open chat shows it, the welcome screen lists the chat.
Fx permissionAsked(State& state, const SidecarEvent& event)
{
    const auto& request = event.properties.permission;
    if (!request)
        return Fx::none();
    addPendingPermission(state, *request, folderOfEvent(event, request->sessionID, state));
    return Fx::none();
}

// An answer given anywhere (here, another device, the relay) clears the prompt, whatever chat is open.
Fx permissionReplied(State& state, const SidecarEvent& event)
{
    const auto& requestID = event.properties.requestID;
    if (!requestID)
        return Fx::none();
    removePendingPermission(state, *requestID, true);
    return Fx::none();
}

// Answered or dismissed (an abort dismisses the questions it leaves open): the prompt goes.
Fx questionSettled(State& state, const SidecarEvent& event)
{
    const auto& requestID = event.properties.requestID;
    if (!requestID)
        return Fx::none();
    removePendingQuestion(state, *requestID);
    return Fx::none();
}

// The event's own question is not used: the engine's lists of the chat's folder are read again.
Fx questionAsked(const State& state, const SidecarEvent& event)
{
    const auto& sessionID = event.properties.sessionID;
    if (!sessionID)
        return Fx::none();
    return pendingPromptsRereadEffect(state, folderOfEvent(event, *sessionID, state));
}

} // namespace

} // namespace engine_events

Fx handleSSEEvent(const Reducer& reducer, State& state, const SidecarEvent& event)
{
    using namespace engine_events;
    if (is(event, "message.updated"))
        return messageUpdated(reducer, state, event);
    if (is(event, "message.part.updated"))
        return partUpdated(reducer, state, event);
    if (is(event, "message.part.delta"))
        return partDelta(reducer, state, event);
    if (is(event, "session.error"))
        return sessionError(state, event);
    if (is(event, "session.status"))
        return sessionStatus(reducer, state, event);
    if (is(event, "session.idle"))
        return openChatSession(event, state) ? sessionIdle(state) : Fx::none();
    if (is(event, "session.created") || is(event, "session.updated"))
        return sessionListChanged(state, event);
    if (is(event, "permission.asked"))
        return permissionAsked(state, event);
    if (is(event, "permission.replied"))
        return permissionReplied(state, event);
    if (is(event, "question.asked"))
        return questionAsked(state, event);
    if (is(event, "question.replied") || is(event, "question.rejected"))
        return questionSettled(state, event);
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::SseEvent& action)
{
    Fx effect = handleSSEEvent(reducer, state, action.event);
    Fx relay = relayForwardEffect(action.event, state);
    if (relay.isNone())
        return effect;
    if (effect.isNone())
        return relay;
    return Fx::merge(std::move(effect), std::move(relay));
}

bool eventTargetsActiveWorkspace(const SidecarEvent& event, const State& state)
{
    if (!event.directory)
        return true;
    const std::optional<QString> eventFolder = State::canonicalLocalProjectPath(*event.directory);
    if (!eventFolder)
        return true;
    const std::optional<QString> currentFolder = State::canonicalLocalProjectPath(state.workspacePath);
    return currentFolder && projectPath::sameFolder(*currentFolder, *eventFolder);
}

std::vector<OCSession> userChats(std::vector<OCSession> sessions)
{
    std::erase_if(sessions, [](const OCSession& session) { return session.parentID.has_value(); });
    return sessions;
}

} // namespace AppFeature
