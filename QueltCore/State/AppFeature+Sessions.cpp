/*
 * Reducer handlers for the chat list: selecting a chat, creating one, taking in session lists and
 * deleting chats. state.sessions holds the current folder's top-level chats, newest first.
 * cachedSessionsByWorkspace, mirrored to disk through sessionsCacheStore, holds lists for other
 * folders. Lists and new sessions made for a folder the user has since left go into that folder's
 * cache instead of the open list. Deletion runs in steps: RequestDeleteChat records
 * pendingDeletion, ConfirmDeletion deletes on the engine and lists again, and SessionDeleted
 * updates every list and moves the selection.
 */
#include "AppFeature+Sessions.h"

#include "AppFeature+ChatSending.h"
#include "AppFeature+Folders.h"
#include "AppFeature+Prompts.h"
#include "AppFeature+SessionRules.h"
#include "StreamedParts.h"

#include "Async/Outcome.h"
#include "Observability/CrashReporter.h"
#include "Sidecar/SidecarAPI.h"

#include <QDebug>
#include <QFileInfo>

namespace AppFeature {

namespace {

// Used only for the list re-read after a deletion.
constexpr int sessionListLimit = 20;

// Descending by created key. The stable sort keeps chats with equal keys in the order they came
// in.
void sortNewestFirst(QList<OCSession>& sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(), [](const OCSession& a, const OCSession& b) {
        return projectPath::createdSortKey(a) > projectPath::createdSortKey(b);
    });
}

// Relaying a chat needs both the cloud account and the engine.
Fx relayIfReady(const State& state)
{
    // Needs the cloud ready, the engine ready and a cloud context all at once; otherwise nothing
    // is sent.
    if (state.cloudReady && state.sidecarReady && state.cloudContext)
        return Fx::send(actions::EnableRelay{});
    return Fx::none();
}

// The chat's messages, then the status the engine lists for it: a chat still at work shows it (and
// its Stop) when the user comes back to it. A failed status read leaves the transcript to tell.
Fx loadMessagesEffect(const SidecarRuntimeDescriptor& descriptor, const QString& sessionID, const QString& directory)
{
    return Fx::run(
        [descriptor, sessionID, directory](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            const std::optional<QString> folder = directory;
            actions::MessagesLoaded loaded;
            loaded.sessionID = sessionID;
            loaded.messages = co_await SidecarAPI::loadMessages(descriptor, sessionID, folder, context.token);
            // The status read starts after the messages have loaded. If it fails, loaded.status
            // stays empty and the messages are still sent.
            auto reading = SidecarAPI::listSessionStatuses(descriptor, folder, context.token);
            Outcome<std::map<QString, OCSessionStatus>> statuses = co_await capture(std::move(reading));
            if (statuses.hasValue()) {
                const auto& statusOf = statuses.value();
                if (const auto it = statusOf.find(sessionID); it != statusOf.end())
                    loaded.status = it->second;
            }
            send(loaded);
        },
        [](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << "[QueltCode] load messages failed: " + failure.description;
            return std::nullopt;
        });
}

} // namespace

void clearOpenChat(State& state)
{
    streamed_parts::setAsideOpenTranscript(state);
    state.selection.reset();
    state.messages.clear();
    state.stopStreaming();
    state.activeShareLink.reset();
}

// Only chats without a parent are kept; sessions that have a parentID never reach the list.
QList<OCSession> userChatsNewestFirst(const std::vector<OCSession>& sessions)
{
    QList<OCSession> chats;
    chats.reserve(qsizetype(sessions.size()));
    for (const OCSession& session : sessions)
        if (!session.parentID)
            chats.append(session);
    sortNewestFirst(chats);
    return chats;
}

// True only if at least one session names a folder and none of those folders is the current one.
// For example, with /a open, sessions in /b and /a give false and sessions only in /b give true.
// Sessions without a folder are ignored, and no canonical current folder gives false.
bool listBelongsToAnotherFolder(const std::vector<OCSession>& sessions, const State& state)
{
    const std::optional<QString> current = State::canonicalLocalProjectPath(state.workspacePath);
    if (!current)
        return false;
    bool namesAnotherFolder = false;
    for (const OCSession& session : sessions) {
        const std::optional<QString> folder =
            session.directory ? State::canonicalLocalProjectPath(*session.directory) : std::nullopt;
        if (!folder)
            continue;
        if (projectPath::sameFolder(*folder, *current))
            return false;
        namesAnotherFolder = true;
    }
    return namesAnotherFolder;
}

bool isListOfCurrentFolder(const std::optional<QString>& askedFor, const std::vector<OCSession>& sessions,
                           const State& state)
{
    // A list made for a named folder must be for the current folder. A list with no named folder
    // is judged only by its contents.
    if (askedFor) {
        const std::optional<QString> current = State::canonicalLocalProjectPath(state.workspacePath);
        const std::optional<QString> folder = State::canonicalLocalProjectPath(*askedFor);
        if (!current || !folder || !projectPath::sameFolder(*current, *folder))
            return false;
    }
    return !listBelongsToAnotherFolder(sessions, state);
}

namespace {
// A folder's list kept while another folder is open: its cache entry and its cache file.
void keepFolderList(const Reducer& reducer, State& state, const QString& folder, const QList<OCSession>& list)
{
    // Memory and the cache file are updated together, so a relaunch shows the same list.
    state.cachedSessionsByWorkspace.insert(folder, list);
    reducer.sessionsCacheStore.save(folder, std::vector<OCSession>(list.begin(), list.end()));
}
} // namespace

void persistActiveSessionsCache(const Reducer& reducer, State& state)
{
    // Without a canonical current folder there is no cache key, and neither the list nor the cache
    // is touched.
    const std::optional<QString> key = State::canonicalLocalProjectPath(state.workspacePath);
    if (!key)
        return;
    QList<OCSession> sorted = state.sessions;
    sortNewestFirst(sorted);
    // Assigned only when the order changed, leaving an already sorted list untouched.
    if (sorted != state.sessions)
        state.sessions = sorted;
    state.cachedSessionsByWorkspace.insert(*key, sorted);
    reducer.sessionsCacheStore.save(*key, std::vector<OCSession>(sorted.begin(), sorted.end()));
}

// ---- selection --------------------------------------------------------------------------------

Fx handle(const Reducer& reducer, State& state, const actions::SelectChat& action)
{
    const QString id = action.sessionID;
    Fx switchFolder;
    // A chat pinned to another folder switches the workspace first, and that switch's effects run
    // alongside the loads below.
    if (const std::optional<QString> folder = pinnedDirectoryForSession(id, state); folder && !projectPath::sameFolder(*folder, state.workspacePath))
        switchFolder = switchToLocalWorkspace(reducer, *folder, state, false);

    streamed_parts::setAsideOpenTranscript(state);
    state.selection = Selection::chat(id);
    state.messages.clear();
    state.stopStreaming();
    state.activeChatSubTab = ChatSubTab::chat;
    restoreFailedPrompt(state);
    CrashReporter::setTag(QStringLiteral("chatID"), id);
    CrashReporter::setTag(QStringLiteral("chatKind"), QStringLiteral("local"));

    // Whatever was loading for the previous chat or folder is dropped first; the switch's re-list
    // and this chat's messages then load side by side under the same id.
    std::vector<Fx> effects{Fx::cancel(SelectionLoadCancelID::load), std::move(switchFolder)};
    // Without the engine the chat is selected but shows no messages until it is selected again.
    if (state.runtimeDescriptor)
        effects.push_back(loadMessagesEffect(*state.runtimeDescriptor, id, directoryForSession(id, state))
                              .cancellable(SelectionLoadCancelID::load));
    effects.push_back(relayIfReady(state));
    // Reconciliation polling and debounced syncs belonged to the chat being left.
    effects.push_back(Fx::cancel(ReconciliationCancelID::polling));
    effects.push_back(Fx::cancel(SyncCancelID::debounce));
    // What the chat still waits on, also what was asked while the app was not listening.
    effects.push_back(pendingPromptsRereadEffect(state, directoryForSession(id, state)));
    return Fx::merge(std::move(effects));
}

Fx handle(const Reducer&, State& state, const actions::CreateNewSession&)
{
    const std::optional<QString> folder = State::canonicalLocalProjectPath(state.workspacePath);
    // A new chat needs a canonical project folder and a running engine. Each missing piece sets
    // its own error message.
    if (!folder) {
        state.lastError = appLanguage::text(state.language, AppLanguageCopyKey::projectFolderRequired);
        return Fx::none();
    }
    if (!state.runtimeDescriptor) {
        state.lastError = appLanguage::text(state.language, AppLanguageCopyKey::aiEngineStarting);
        return Fx::none();
    }
    qInfo().noquote() << "[QueltCode] createNewSession triggered";
    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    const std::optional<QString> directory = folder;
    return Fx::run(
        [descriptor, directory](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            OCSession session = co_await SidecarAPI::createSession(descriptor, directory, context.token);
            qInfo().noquote() << "[QueltCode] session created via API: " + session.id;
            // sentFrom is none: the chat comes from the blank new-chat state, not from another
            // chat.
            send(actions::SessionCreated{std::move(session), *directory, std::nullopt});
        },
        [directory](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << "[QueltCode] createSession failed: " + failure.description;
            // Reported as a failed prompt in that folder, so the prompt waiting for the session is
            // marked failed.
            return actions::PromptFailed{failure.description, std::nullopt, *directory};
        });
}

Fx handle(const Reducer&, State& state, const actions::StartNewChat&)
{
    // Cancels the same loads and timers SelectChat cancels, leaving a blank chat with an empty
    // draft and no files.
    clearOpenChat(state);
    state.chatDraft.clear();
    state.attachedFiles.clear();
    state.activeChatSubTab = ChatSubTab::chat;
    restoreFailedPrompt(state);
    return Fx::merge(Fx::cancel(SelectionLoadCancelID::load), Fx::cancel(ReconciliationCancelID::polling),
                     Fx::cancel(SyncCancelID::debounce));
}

// ---- the list ---------------------------------------------------------------------------------

Fx handle(const Reducer& reducer, State& state, const actions::SessionsLoaded& action)
{
    // Lists made for another folder, or whose sessions all name another folder, are dropped whole.
    if (!isListOfCurrentFolder(action.directory, action.sessions, state)) {
        qInfo().noquote() << "[QueltCode] sessionsLoaded: dropped a list made for another folder";
        return Fx::none();
    }
    state.sessions = userChatsNewestFirst(action.sessions);
    // Counts the list as received, including child sessions that userChatsNewestFirst dropped.
    qInfo().noquote() << QStringLiteral("[QueltCode] sessionsLoaded: %1 sessions").arg(action.sessions.size());
    CrashReporter::breadcrumb(QStringLiteral("sessions loaded"), QStringLiteral("session"),
                              QVariantMap{{QStringLiteral("count"), int(action.sessions.size())}});
    persistActiveSessionsCache(reducer, state);
    return relayIfReady(state);
}

Fx handle(const Reducer&, State&, const actions::SessionLoadFailed& action)
{
    qInfo().noquote() << "[QueltCode] sessions load failed: " + action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("session"), {}, CrashReporter::Level::error);
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::SessionCreated& action)
{
    // A prompt matches when its session equals sentFrom. When both are none, the prompt's folder
    // must also equal the new session's folder. For example, a prompt typed in a blank chat in /a
    // moves to a session created for /a. Failed prompts never move.
    const OCSession& session = action.session;
    // A prompt waiting for this session (sent from the chat it replaces) is now this session's.
    for (UnsentPrompt& prompt : state.unsentPrompts)
        if (!prompt.failure && prompt.sessionID == action.sentFrom && (action.sentFrom || prompt.folder == action.directory))
            prompt.sessionID = session.id;

    const std::optional<QString> current = State::canonicalLocalProjectPath(state.workspacePath);
    // With no canonical current folder, every new session counts as belonging to another folder.
    if (!current || !projectPath::sameFolder(*current, action.directory)) {
        // Made for a folder the user has left: it joins that folder's list, not this one.
        if (const std::optional<QString> folder = State::canonicalLocalProjectPath(action.directory)) {
            QList<OCSession> list = state.cachedSessionsByWorkspace.value(*folder);
            // An already cached session leaves the folder's list and its file unchanged.
            if (std::none_of(list.begin(), list.end(), [&](const OCSession& s) { return s.id == session.id; })) {
                list.prepend(session);
                sortNewestFirst(list);
                keepFolderList(reducer, state, *folder, list);
            }
        }
        qInfo().noquote() << "[QueltCode] sessionCreated: " + session.id + " kept for another folder";
        return Fx::none();
    }

    // A session that is already listed, for example from an event, is not added twice. The sort
    // happens in persistActiveSessionsCache.
    const bool listed = std::any_of(state.sessions.begin(), state.sessions.end(),
                                    [&](const OCSession& s) { return s.id == session.id; });
    if (!listed)
        state.sessions.prepend(session);
    // Selected only while the place the prompt was sent from is still open.
    const bool fromOpenChat = state.activeSessionID() == action.sentFrom;
    // Also true when both are none: a chat started from the blank state is selected once it
    // exists.
    if (fromOpenChat) {
        state.selection = Selection::chat(session.id);
        // The prompt that asked for this session stays on screen while it is sent there.
        state.messages.removeIf([](const OCMessage& message) { return !isOptimisticPrompt(message); });
        if (state.messages.isEmpty())
            state.stopStreaming();
    }
    persistActiveSessionsCache(reducer, state);
    qInfo().noquote() << "[QueltCode] sessionCreated: " + session.id
                             + (fromOpenChat ? ", selection set to chat" : ", listed beside the open chat");

    // The flag is cleared whether or not a send follows, so it applies to one created session
    // only.
    const bool autoSend = state.shouldAutoSendPromptAfterOnboarding;
    state.shouldAutoSendPromptAfterOnboarding = false;
    Fx send = autoSend && fromOpenChat && !state.chatDraft.trimmed().isEmpty() ? Fx::send(actions::SendChatDraft{})
                                                                              : Fx::none();
    return Fx::merge(relayIfReady(state), std::move(send));
}

// ---- deletion ---------------------------------------------------------------------------------

Fx handle(const Reducer&, State& state, const actions::RequestDeleteSelection&)
{
    if (const std::optional<QString> id = state.activeSessionID())
        return Fx::send(actions::RequestDeleteChat{*id});
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::RequestDeleteChat& action)
{
    // A chat missing from the current list is still offered for deletion, without a title.
    std::optional<QString> title;
    for (const OCSession& session : state.sessions) {
        if (session.id == action.sessionID) {
            title = session.title;
            break;
        }
    }
    state.pendingDeletion = PendingDeletionTarget::chat(action.sessionID, title);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::CancelDeletion&)
{
    state.pendingDeletion.reset();
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::ConfirmDeletion&)
{
    // A confirmation with nothing pending does nothing, for example after a cancel.
    if (!state.pendingDeletion)
        return Fx::none();
    if (!state.runtimeDescriptor) {
        state.pendingDeletion.reset();
        state.lastError = appLanguage::text(state.language, AppLanguageCopyKey::deleteUnavailable);
        return Fx::none();
    }
    const QString id = state.pendingDeletion->id;
    std::optional<QString> next;
    // The next chat is chosen only when the open chat is being deleted, and from the list as it is
    // before the delete.
    if (state.activeSessionID() == id) {
        QList<QString> ids;
        for (const OCSession& session : state.sessions)
            ids.append(session.id);
        next = resolveNextSiblingID(ids, id);
    }
    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    // The delete names the session's own folder; the re-list names the current folder as stored,
    // so the reply can be checked against the folder open when it arrives.
    const std::optional<QString> sessionFolder = directoryForSession(id, state);
    const std::optional<QString> listFolder = state.workspacePath;
    return Fx::run(
        [descriptor, id, sessionFolder, listFolder, next](Send<Action> send, EffectContext context) -> QCoro::Task<> {
            co_await SidecarAPI::deleteSession(descriptor, id, sessionFolder, context.token);
            std::vector<OCSession> sessions =
                co_await SidecarAPI::listSessions(descriptor, listFolder, sessionListLimit, context.token);
            // An empty string stands for "no folder" and has no canonical form, so SessionDeleted
            // treats it as no folder.
            send(actions::SessionDeleted{id, std::move(sessions), next, listFolder.value_or(QString())});
        },
        Fx::failWith<actions::DeleteFailed>());
}

Fx handle(const Reducer& reducer, State& state, const actions::SessionDeleted& action)
{
    state.pendingDeletion.reset();
    streamed_parts::forgetSession(state, action.sessionID);
    const std::optional<QString> current = State::canonicalLocalProjectPath(state.workspacePath);
    const std::optional<QString> listed = State::canonicalLocalProjectPath(action.directory);
    const auto isCurrent = [&](const QString& folder) { return current && projectPath::sameFolder(folder, *current); };
    const auto isGone = [&](const OCSession& s) { return s.id == action.sessionID; };
    // The reply is for the open folder, so it replaces the open list and its cache.
    if (isListOfCurrentFolder(action.directory, action.sessions, state)) {
        state.sessions = userChatsNewestFirst(action.sessions);
        persistActiveSessionsCache(reducer, state);
    } else {
        // Listed for a folder the user has left since: that folder's list takes it, or the chat
        // would come back with the folder (and after a relaunch, from its cache file).
        if (listed && !isCurrent(*listed))
            keepFolderList(reducer, state, *listed, userChatsNewestFirst(action.sessions));
        // The open list loses the deleted chat even when the reply was for another folder.
        if (state.sessions.removeIf(isGone) > 0)
            persistActiveSessionsCache(reducer, state);
    }
    // A chat of yet another folder (the sidebar lists them all) leaves that folder's list too.
    for (const QString& folder : state.cachedSessionsByWorkspace.keys()) {
        QList<OCSession> list = state.cachedSessionsByWorkspace.value(folder);
        if (!isCurrent(folder) && list.removeIf(isGone) > 0)
            keepFolderList(reducer, state, folder, list);
    }
    // Deleting a chat that is not open leaves the selection alone.
    if (state.activeSessionID() != action.sessionID)
        return Fx::none();
    clearOpenChat(state);
    const auto& next = action.nextSessionID;
    // The sibling is selected only if it is still in the refreshed list; otherwise the blank chat
    // remains.
    if (next && std::any_of(state.sessions.begin(), state.sessions.end(), [&](const OCSession& s) { return s.id == *next; }))
        return Fx::send(actions::SelectChat{*next});
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::DeleteFailed& action)
{
    // The confirmation closes and the engine's message is shown after the localized prefix.
    state.pendingDeletion.reset();
    state.lastError = appLanguage::text(state.language, AppLanguageCopyKey::deleteFailedPrefix) + QStringLiteral(": ")
                      + action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("delete"), {}, CrashReporter::Level::error);
    return Fx::none();
}

} // namespace AppFeature
