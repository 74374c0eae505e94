#include "AppFeatureState.h"

#include "Models/PathText.h"

#include <QSet>

#include <algorithm>

namespace AppFeature {

QList<SessionWithLocation> State::allSessions() const
{
    SessionsByFolder lists = cachedSessionsByWorkspace; // shares; detaches only when written
    if (const auto folder = canonicalLocalProjectPath(workspacePath))
        if (!sessions.isEmpty() || lists.contains(*folder))
            lists.insert(*folder, sessions);

    QList<SessionWithLocation> result;
    QSet<QString> seen;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        for (const OCSession& session : it.value()) {
            if (seen.contains(session.id))
                continue;
            auto folder = projectPath::sessionFolder(session, it.key());
            if (!folder)
                continue;
            seen.insert(session.id);
            result.append(SessionWithLocation{session, SelectedLocation::local(std::move(*folder))});
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const SessionWithLocation& a, const SessionWithLocation& b) {
        return projectPath::createdSortKey(a.session) > projectPath::createdSortKey(b.session);
    });
    return result;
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
