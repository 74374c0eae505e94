/*
 * Reducer handlers for the relay between the engine's chats and the cloud. EnableRelay registers
 * every known session that has no desktop token and has not been tried. RelayRegistered stores the
 * token, turns polling on, publishes a snapshot and starts the poll tick. Snapshots are read from
 * the engine and pushed as "status". Prompts that arrive from other devices go to the engine and,
 * for the open chat, start streaming. Token, cursor and tried-registration state live in State and
 * are cleared together by stopRelay.
 */
#include "AppFeature+Relay.h"

#include "AppFeature+ChatSending.h"
#include "AppFeature+SessionRules.h"

#include "Observability/CrashReporter.h"
#include "Sidecar/SidecarAPI.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace AppFeature {

namespace {

// The folder's last path part, trimmed: "/home/u/app" gives "app"; a path whose last part is empty
// or blank gives none.
std::optional<QString> projectNameOf(const QString& folder)
{
    const QString name = QFileInfo(folder).fileName().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// A reply without a desktop token sends nothing. The session stays marked as tried, so it is not
// registered again until the tries are forgotten. A thrown failure becomes RelayRegisterFailed
// through the effect's failWith.
QCoro::Task<> registerSession(CloudServiceClient cloud, CloudDashboardContext cloudContext, QString sessionID,
                              std::optional<QString> title, std::optional<QString> project, Send<Action> send,
                              EffectContext context)
{
    const RelayRegisterResult result = co_await cloud.relayRegister(cloudContext, sessionID, title, project,
                                                                   context.token);
    if (!result.desktopToken)
        co_return;
    actions::RelayRegistered registered;
    registered.sessionID = sessionID;
    registered.desktopToken = *result.desktopToken;
    send(registered);
}

// Reads the whole transcript from the engine and hands it back as RelayPushStatus, whose handler
// pushes it under "status".
QCoro::Task<> publishSnapshot(SidecarRuntimeDescriptor descriptor, QString sessionID, std::optional<QString> title,
                              QString directory, Send<Action> send, EffectContext context)
{
    const std::vector<OCMessage> messages =
        co_await SidecarAPI::loadMessages(descriptor, sessionID, directory, context.token);
    actions::RelayPushStatus status;
    status.sessionID = sessionID;
    status.snapshotJSON = makeRelaySnapshotJSON(sessionID, title, messages);
    send(status);
}

// The push's reply is not used. A failure ends in pushEffect's failure handler, which drops it.
QCoro::Task<> push(QUrl baseURL, QString relayToken, QString dir, QString body, EffectContext context)
{
    const CloudAPIClient client(baseURL);
    co_await client.relayPush(relayToken, dir, body, context.token);
}

// A remote prompt carries no attached files and always uses the default coding model.
QCoro::Task<> sendRelayedPrompt(SidecarRuntimeDescriptor descriptor, QString sessionID, QString text,
                                QString directory, EffectContext context)
{
    std::vector<AttachedFile> noFiles;
    const OpenCodePromptModel model = OpenCodePromptModel::defaultCoding();
    co_await SidecarAPI::sendPromptAsync(descriptor, sessionID, text, noFiles, directory, model, context.token);
}

// Does nothing for a session without a desktop token. Pushes are not cancel-in-flight, so several
// pushes can run at once.
Fx pushEffect(const State& state, const QString& sessionID, const QString& dir, const QString& body)
{
    const auto token = state.relayDesktopTokensBySession.constFind(sessionID);
    if (token == state.relayDesktopTokensBySession.constEnd())
        return Fx::none();
    return Fx::run([baseURL = relayBaseURL(state), relayToken = *token, dir, body](Send<Action>, EffectContext context) {
               return push(baseURL, relayToken, dir, body, context);
           },
                   // A failed push is dropped: the next event or snapshot carries the news again.
                   [](const EffectFailure&) -> std::optional<Action> { return std::nullopt; })
        .cancellable(RelayTrafficCancelID::traffic);
}

// The pointer points into `sessions`, so it is valid only while the caller's list lives. Callers
// keep that list in a local.
const SessionWithLocation* findSession(const QList<SessionWithLocation>& sessions, const QString& sessionID)
{
    for (const SessionWithLocation& entry : sessions)
        if (entry.id() == sessionID)
            return &entry;
    return nullptr;
}

} // namespace

QUrl relayBaseURL(const State& state)
{
    return state.cloudContext ? state.cloudContext->baseURL : defaultCloudBaseURL();
}

// Example: session "s1", no title, no messages gives
// {"type":"snapshot","sessionID":"s1","messages":[]}.
QString makeRelaySnapshotJSON(const QString& sessionID, const std::optional<QString>& title,
                              const std::vector<OCMessage>& messages)
{
    // Built by hand to keep the members in their documented order.
    QByteArray bytes = "{\"type\":\"snapshot\",\"sessionID\":" + json::serialize(QJsonValue(sessionID));
    if (title)
        bytes += ",\"title\":" + json::serialize(QJsonValue(*title));
    bytes += ",\"messages\":[";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i > 0)
            bytes += ',';
        bytes += json::encode(messages[i]);
    }
    bytes += "]}";
    // Any byte sequence that is not valid UTF-8 throws instead of returning partly decoded text.
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(bytes);
    if (decode.hasError())
        throw json::EncodingError(QStringLiteral("$"), QStringLiteral("Relay snapshot JSON was not UTF-8"));
    return text;
}

Fx stopRelay(State& state)
{
    // State is cleared before cancelling, so a tick or registration result that is already queued
    // finds no tokens and polling off.
    state.relayPollingActive = false;
    state.relayDesktopTokensBySession.clear();
    state.relayCursorsBySession.clear();
    forgetRelayRegistrationTries(state);
    return Fx::merge(Fx::cancel(RelayCancelID::polling), Fx::cancel(RelayTrafficCancelID::traffic));
}

void forgetRelayRegistrationTries(State& state)
{
    // Allows every session to be registered again and the next failure to be shown again.
    state.relayRegistrationTried.clear();
    state.relayRegisterFailureShown = false;
}

Fx handle(const Reducer& reducer, State& state, const actions::EnableRelay&)
{
    // With no cloud account there is nothing to register against.
    if (!state.cloudContext)
        return Fx::none();
    std::vector<Fx> registrations;
    for (const SessionWithLocation& entry : state.allSessions()) {
        // Once per session per connection: list loads come with every session event, and a cloud
        // that refuses (offline, an expired sign-in) refuses again until something changes.
        if (state.relayDesktopTokensBySession.contains(entry.id()) || state.relayRegistrationTried.contains(entry.id()))
            continue;
        // Inserted at its sorted position, so the tried list stays in order.
        state.relayRegistrationTried.insert(
            std::lower_bound(state.relayRegistrationTried.begin(), state.relayRegistrationTried.end(), entry.id()),
            entry.id());
        // One effect per session, each under the traffic id, so stopRelay cancels all of them.
        registrations.push_back(
            Fx::run([cloud = reducer.cloudServiceClient, cloudContext = *state.cloudContext, sessionID = entry.id(),
                     title = entry.title(), project = projectNameOf(entry.location.path)](Send<Action> send,
                                                                                          EffectContext context) {
                return registerSession(cloud, cloudContext, sessionID, title, project, send, context);
            },
                    Fx::failWith<actions::RelayRegisterFailed>())
                .cancellable(RelayTrafficCancelID::traffic));
    }
    if (registrations.empty())
        return Fx::none();
    return Fx::merge(std::move(registrations));
}

Fx handle(const Reducer&, State& state, const actions::RelayRegistered& action)
{
    // Replaces any earlier token for the session.
    state.relayDesktopTokensBySession.insert(action.sessionID, action.desktopToken);
    state.relayPollingActive = true;
    // An existing cursor is kept, so a re-registration resumes after the last pulled item instead
    // of replaying the inbox from 0.
    if (!state.relayCursorsBySession.contains(action.sessionID))
        state.relayCursorsBySession.insert(action.sessionID, 0);
    qInfo().noquote() << QStringLiteral("[QueltCode] relay registered for ") + action.sessionID
                             + QStringLiteral(", polling started");
    actions::RelayPublishSnapshot publish;
    publish.sessionID = action.sessionID;
    // The tick cancels any pass already running, so registering another session restarts the loop
    // instead of adding a second one.
    return Fx::merge(Fx::send(publish), Fx::send(actions::RelayPollTick{}));
}

Fx handle(const Reducer&, State& state, const actions::RelayRegisterFailed& action)
{
    qInfo().noquote() << QStringLiteral("[QueltCode] relay register failed: ") + action.message;
    // Said once per connection, and never over an error the banner already shows.
    if (!state.relayRegisterFailureShown && !state.lastError) {
        state.lastError = appLanguage::text(state.language, AppLanguageCopyKey::relayPrefix) + QStringLiteral(": ")
                          + action.message;
        state.relayRegisterFailureShown = true;
    }
    CrashReporter::captureMessage(action.message, QStringLiteral("relay"), {}, CrashReporter::Level::warning);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::RelayPollCursorUpdated& action)
{
    // Overwrites the stored cursor; the next tick starts from it.
    state.relayCursorsBySession.insert(action.sessionID, action.cursor);
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::RelayPromptReceived& action)
{
    // Without the engine, or for a session no list knows, the prompt is dropped.
    if (!state.runtimeDescriptor)
        return Fx::none();
    const QList<SessionWithLocation> sessions = state.allSessions();
    if (!findSession(sessions, action.sessionID))
        return Fx::none();
    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    const QString directory = directoryForSession(action.sessionID, state);
    Fx send = Fx::run(
        [descriptor, sessionID = action.sessionID, text = action.prompt, directory](Send<Action>,
                                                                                   EffectContext context) {
            return sendRelayedPrompt(descriptor, sessionID, text, directory, context);
        },
        // The engine refused a remote prompt: nobody here is waiting for an answer.
        [](const EffectFailure&) -> std::optional<Action> { return std::nullopt; });
    // For a chat that is not open, the prompt is only sent; its transcript loads when the user
    // selects it.
    if (state.activeSessionID() != action.sessionID)
        return send;
    // The open chat works now; its transcript follows through the re-reads as for a typed prompt.
    state.startStreaming(reducer.now());
    return Fx::merge(std::move(send), promptPostSendEffects(reducer, descriptor, action.sessionID, directory, state.messages));
}

Fx handle(const Reducer&, State& state, const actions::RelayPublishSnapshot& action)
{
    // Only a registered session is published, and only while the engine runs.
    if (!state.runtimeDescriptor || !state.relayDesktopTokensBySession.contains(action.sessionID))
        return Fx::none();
    const QList<SessionWithLocation> sessions = state.allSessions();
    const SessionWithLocation* session = findSession(sessions, action.sessionID);
    // A session missing from every list is published without a title.
    const std::optional<QString> title = session ? session->title() : std::nullopt;
    const QString directory = directoryForSession(action.sessionID, state);
    const QString sessionID = action.sessionID;
    return Fx::run([descriptor = *state.runtimeDescriptor, sessionID, title, directory](Send<Action> send,
                                                                                       EffectContext context) {
               return publishSnapshot(descriptor, sessionID, title, directory, send, context);
           },
                   [sessionID](const EffectFailure& failure) -> std::optional<Action> {
                       qInfo().noquote() << QStringLiteral("[QueltCode] relay snapshot failed for ") + sessionID
                                                + QStringLiteral(": ") + failure.description;
                       return std::nullopt;
                   })
        .cancellable(RelayTrafficCancelID::traffic);
}

Fx handle(const Reducer&, State& state, const actions::RelayPushResult& action)
{
    // Items go under "result", whole snapshots under "status"; both share pushEffect's token
    // check.
    return pushEffect(state, action.sessionID, QStringLiteral("result"), action.itemJSON);
}

Fx handle(const Reducer&, State& state, const actions::RelayPushStatus& action)
{
    return pushEffect(state, action.sessionID, QStringLiteral("status"), action.snapshotJSON);
}

Fx handle(const Reducer&, State&, const actions::RelayPushFailed& action)
{
    qInfo().noquote() << QStringLiteral("[QueltCode] relay push failed: ") + action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("relay"), {}, CrashReporter::Level::warning);
    return Fx::none();
}

// Disabling the relay clears the same state as a sign-out would through stopRelay.
Fx handle(const Reducer&, State& state, const actions::DisableRelay&)
{
    return stopRelay(state);
}

} // namespace AppFeature
