#include "AppFeature+SessionRules.h"

#include <QFileInfo>

namespace AppFeature {

namespace {
// The session's own folder when it names one that is acceptable, else `fallback`'s canonical form.
std::optional<QString> folderOf(const OCSession& session, const QString& fallback)
{
    if (session.directory)
        if (auto own = State::canonicalLocalProjectPath(*session.directory))
            return own;
    return State::canonicalLocalProjectPath(fallback);
}
} // namespace

std::optional<QString> pinnedDirectoryForSession(const QString& sessionID, const State& state)
{
    for (const OCSession& session : state.sessions)
        if (session.id == sessionID)
            return folderOf(session, state.workspacePath);
    // Walked in key order, so a session cached under several folders always resolves alike.
    for (auto entry = state.cachedSessionsByWorkspace.cbegin(); entry != state.cachedSessionsByWorkspace.cend(); ++entry)
        for (const OCSession& session : entry.value())
            if (session.id == sessionID)
                return folderOf(session, entry.key());
    return std::nullopt;
}

QString directoryForSession(const QString& sessionID, const State& state)
{
    if (auto pinned = pinnedDirectoryForSession(sessionID, state))
        return *pinned;
    return State::canonicalLocalProjectPath(state.workspacePath).value_or(state.workspacePath);
}

} // namespace AppFeature
