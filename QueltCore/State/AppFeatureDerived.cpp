/*
 * Computes the state's derived values on every read from stored fields: the merged chat list, the
 * open chat's id and its waiting prompts, the folder's display name and local location, and
 * whether onboarding shows. Nothing is cached. The prompt lists both go through activeSessionID.
 */
#include "AppFeatureState.h"
#include "MergedSessions.h"

#include "Models/PathText.h"

namespace AppFeature {

QList<SessionWithLocation> State::allSessions() const
{
    return mergedSessions::derived(sessions, cachedSessionsByWorkspace, workspacePath);
}

std::optional<QString> State::activeSessionID() const
{
    if (!selection)
        return std::nullopt;
    return selection->sessionID;
}

QList<OCPermissionRequest> State::pendingPermissions() const
{
    const std::optional<QString> active = activeSessionID();
    // value() yields an empty PendingPrompts for a chat with no entry, so an open chat without
    // prompts also gives an empty list.
    return active ? pendingPrompts.value(*active).permissions : QList<OCPermissionRequest>{};
}

QList<OCQuestionRequest> State::pendingQuestions() const
{
    const std::optional<QString> active = activeSessionID();
    return active ? pendingPrompts.value(*active).questions : QList<OCQuestionRequest>{};
}

QString State::workspaceDisplayName() const
{
    return pathText::lastComponent(workspacePath);
}

std::optional<SelectedLocation> State::selectedLocation() const
{
    if (workspacePath.isEmpty() || workspacePath.startsWith(QLatin1StringView("cloud://"))
        || projectPath::isWorkspaceMount(workspacePath))
        return std::nullopt;
    return SelectedLocation::local(workspacePath);
}

bool State::showsOnboarding() const
{
    return authStatus == AuthStatus::authenticated && !hasCompletedOnboarding;
}

} // namespace AppFeature
