/*
 * Runs the launch task: loads the language, developer mode, folders, cached sessions, permission
 * mode and onboarding flag from the stores into the state, picks the cloud context, and starts the
 * engine only once onboarding is complete. Stored paths are canonicalized before use, and a stored
 * workspace that no longer resolves is erased from the preferences. startupCloudContext tries the
 * environment first, then the stored sign-in, and keeps a context only when it carries a non-empty
 * access token.
 */
#include "AppFeature+Startup.h"

#include <QDebug>

#include <algorithm>

namespace AppFeature {

namespace {

bool hasAccessToken(const std::optional<CloudDashboardContext>& context)
{
    // An empty token counts as none: a context whose accessToken holds an empty string is
    // rejected.
    return context && context->accessToken && !context->accessToken->isEmpty();
}

std::optional<CloudDashboardContext> tryContext(const std::function<CloudDashboardContext()>& make)
{
    // An unset factory gives none instead of being called.
    if (!make)
        return std::nullopt;
    try {
        return make();
    } catch (...) {
        return std::nullopt;
    }
}

QList<OCSession> newestFirst(const std::vector<OCSession>& sessions)
{
    QList<OCSession> list(sessions.begin(), sessions.end());
    // Sorted by descending createdSortKey; stable_sort keeps the cached order among sessions whose
    // keys are equal.
    std::stable_sort(list.begin(), list.end(), [](const OCSession& a, const OCSession& b) {
        return projectPath::createdSortKey(a) > projectPath::createdSortKey(b);
    });
    return list;
}

} // namespace

std::optional<CloudDashboardContext> startupCloudContext(const CloudServiceClient& cloud)
{
    std::optional<CloudDashboardContext> context = tryContext(cloud.makeDefaultContext);
    // A user who signed in is still signed in after a relaunch: without a token from the
    // environment, the stored sign-in gives the context its token.
    if (!hasAccessToken(context))
        context = tryContext(cloud.makeStoredContext);
    if (!hasAccessToken(context))
        return std::nullopt;
    return context;
}

Fx handle(const Reducer& reducer, State& state, const actions::Task&)
{
    const AppPreferencesStore& preferences = reducer.appPreferencesStore;
    state.language = preferences.loadLanguage();
    state.developerMode = preferences.loadDeveloperMode();

    if (const std::optional<QString> stored = preferences.loadWorkspacePath()) {
        // A path that canonicalizes is used; one that does not and is not already empty is cleared
        // from the preferences.
        if (const auto canonical = State::canonicalLocalProjectPath(*stored))
            state.workspacePath = *canonical;
        else if (!stored->isEmpty())
            preferences.saveWorkspacePath(QString());
    }

    state.recentWorkspaces =
        State::canonicalLocalProjectPaths(preferences.loadRecentWorkspaces(), State::recentFolderLimit);
    const QStringList recentLocal =
        State::canonicalLocalProjectPaths(preferences.loadRecentLocalDirectories(), State::recentFolderLimit);
    // An empty canonical list leaves the state's current recent local folders in place instead of
    // clearing them.
    if (!recentLocal.isEmpty())
        state.recentLocalDirectories = recentLocal;

    const auto cached = reducer.sessionsCacheStore.loadAll();
    if (!cached.empty())
        state.cachedSessionsByWorkspace = State::canonicalSessionsCache(cached);
    if (!state.workspacePath.isEmpty()) {
        // Shows the current folder's cached sessions before the engine has listed any.
        const std::vector<OCSession> sessions = reducer.sessionsCacheStore.load(state.workspacePath);
        if (!sessions.empty())
            state.sessions = newestFirst(sessions);
    }

    // An unknown stored mode is logged by the conversion and leaves the default.
    if (const auto mode = permissionModeFromStored(preferences.loadPermissionMode()))
        state.permissionMode = *mode;

    state.hasCompletedOnboarding = preferences.loadOnboardingCompleted();
    // Set to authenticated here whatever cloud context is found below.
    state.authStatus = AuthStatus::authenticated;
    state.authMessage.reset();
    state.setCloudContext(startupCloudContext(reducer.cloudServiceClient));
    // A snapshot from any earlier context is dropped along with it.
    state.cloudSnapshot.reset();

    qInfo().noquote() << QStringLiteral("[QueltCode] starting local OpenCode shell");

    // Until onboarding is complete, this handler starts no engine.
    if (!state.hasCompletedOnboarding)
        return Fx::none();
    return startSidecar(reducer, state, state.workspacePath);
}

} // namespace AppFeature
