/*
 * Switches the project folder while keeping each folder's session list. The path must first pass
 * canonicalLocalProjectPath. The old folder's list is then parked in memory and in the sessions
 * cache store, and the new folder's stored list is loaded. The folder and recent lists are saved
 * to preferences, the open chat is cleared, and selection loads, polling and sync debounce are
 * cancelled. With a running engine the folder's sessions are then re-listed; otherwise the engine
 * is started if the user is signed in and onboarded. Both handlers call the switch first and
 * restoreFailedPrompt after it; only OpenLocalProject clears the composer.
 */
#include "AppFeature+Folders.h"

#include "AppFeature+ChatSending.h"
#include "AppFeature+Sessions.h"
#include "AppFeature+Startup.h"

#include "Models/PathText.h"
#include "Sidecar/SidecarAPI.h"

#include <QDebug>

namespace AppFeature {

namespace {

// The most sessions one re-list asks the engine for.
constexpr int sessionListLimit = 20;

// The new folder's sessions from the running engine. Under the selection-load id, so a re-list
// still running for a folder the user has left never reaches the state.
Fx relistEffect(const SidecarRuntimeDescriptor& descriptor, const QString& folder)
{
    return Fx::run(
               [descriptor, folder](Send<Action> send, EffectContext context) -> QCoro::Task<> {
                   const std::optional<QString> directory = folder;
                   std::vector<OCSession> sessions =
                       co_await SidecarAPI::listSessions(descriptor, directory, sessionListLimit, context.token);
                   // The loaded list is tagged with the folder it was listed for.
                   send(actions::SessionsLoaded{std::move(sessions), folder});
               },
               [](const EffectFailure& failure) -> std::optional<Action> {
                   qInfo().noquote() << "[QueltCode] listSessions after local project switch failed: "
                                            + failure.description;
                   // A failed listing is only logged; no action reaches the store, so the list
                   // loaded from the cache stays shown.
                   return std::nullopt;
               })
        .cancellable(SelectionLoadCancelID::load);
}

} // namespace

// Back on a folder's welcome screen: a new chat's prompt that failed there while the user was
// elsewhere comes back.
Fx handle(const Reducer& reducer, State& state, const actions::SetWorkspace& action)
{
    // Passing false keeps the chat draft and the attached files.
    Fx effect = switchToLocalWorkspace(reducer, action.path, state, false);
    restoreFailedPrompt(state);
    return effect;
}

Fx handle(const Reducer& reducer, State& state, const actions::OpenLocalProject& action)
{
    Fx effect = switchToLocalWorkspace(reducer, action.path, state, true);
    restoreFailedPrompt(state);
    return effect;
}

Fx switchToLocalWorkspace(const Reducer& reducer, const QString& path, State& state, bool resetComposer)
{
    const std::optional<QString> folder = State::canonicalLocalProjectPath(path);
    // A rejected path changes nothing but the banner, and no effect is returned.
    if (!folder) {
        state.lastError = appLanguage::text(state.language, AppLanguageCopyKey::projectFolderRequired);
        return Fx::none();
    }
    const std::optional<QString> oldFolder = State::canonicalLocalProjectPath(state.workspacePath);
    // Both sides are the results of canonicalLocalProjectPath. An old workspace path that yields
    // none counts as a change to any accepted folder.
    const bool folderChanges = oldFolder != folder;
    // The old folder's list is parked; an empty live list leaves its cache as it was.
    if (oldFolder && folderChanges && !state.sessions.isEmpty()) {
        state.cachedSessionsByWorkspace.insert(*oldFolder, state.sessions);
        reducer.sessionsCacheStore.save(*oldFolder, std::vector<OCSession>(state.sessions.begin(), state.sessions.end()));
    }

    // The stored workspace is the result of canonicalLocalProjectPath, not the path as given.
    state.workspacePath = *folder;
    state.isSwitchingWorkspace = false;
    state.activeChatSubTab = ChatSubTab::chat;
    state.lastError.reset();
    state.recentWorkspaces = State::withRecentFolder(*folder, state.recentWorkspaces);
    state.recentLocalDirectories = State::withRecentFolder(*folder, state.recentLocalDirectories);
    reducer.appPreferencesStore.saveWorkspacePath(*folder);
    reducer.appPreferencesStore.saveRecentWorkspaces(state.recentWorkspaces);
    reducer.appPreferencesStore.saveRecentLocalDirectories(state.recentLocalDirectories);
    qInfo().noquote() << "[QueltCode] local project set to: " + *folder;

    // Re-selecting the same folder keeps the live list as it is.
    if (folderChanges) {
        // The new list is read from the persistent store, not from cachedSessionsByWorkspace, and
        // passes through userChatsNewestFirst.
        state.sessions = userChatsNewestFirst(reducer.sessionsCacheStore.load(*folder));
        // The in-memory cache only keeps a non-empty list for the folder; an empty load removes
        // its entry.
        if (state.sessions.isEmpty())
            state.cachedSessionsByWorkspace.remove(*folder);
        else
            state.cachedSessionsByWorkspace.insert(*folder, state.sessions);
    }

    // The open chat is cleared even when the folder stays the same.
    clearOpenChat(state);
    if (resetComposer) {
        state.chatDraft.clear();
        state.attachedFiles.clear();
    }

    // These cancellations are part of every result, including the one that neither re-lists nor
    // starts an engine.
    Fx cancellations = Fx::merge(Fx::cancel(SelectionLoadCancelID::load), Fx::cancel(ReconciliationCancelID::polling),
                                 Fx::cancel(SyncCancelID::debounce));
    // A present descriptor means an engine is running, so only the session list is fetched again.
    if (state.runtimeDescriptor)
        return Fx::merge(std::move(cancellations), relistEffect(*state.runtimeDescriptor, *folder));
    // The same condition as mayRunEngine in onboarding; otherwise the folder is only recorded.
    if (state.authStatus == AuthStatus::authenticated && state.hasCompletedOnboarding)
        return Fx::merge(std::move(cancellations), startSidecar(reducer, state, *folder));
    return cancellations;
}

QString projectDisplayName(const QString& path)
{
    return pathText::lastComponent(path).trimmed();
}

} // namespace AppFeature
