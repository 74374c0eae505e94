/*
 * Builds the merged chat list and caches it per thread. merge() lays the live list over the cached
 * folder map under the workspace's canonical folder. It then walks the folders in key order,
 * skipping repeated session ids and sessions with no accepted folder, and sorts the result newest
 * first. derived() keeps the last inputs and result in a thread-local memo and calls merge() only
 * when an input differs, counting each such call for derivations().
 */
#include "MergedSessions.h"

#include <QSet>

#include <algorithm>

namespace AppFeature::mergedSessions {

namespace {

struct Memo {
    QList<OCSession> live;
    SessionsByFolder cached;
    QString workspacePath;
    QList<SessionWithLocation> entries;
    quint64 derivations = 0;
};

Memo& memo()
{
    // thread_local gives each thread its own memo, so derived() on one thread never hands out
    // another thread's inputs or result.
    thread_local Memo last;
    return last;
}

} // namespace

QList<SessionWithLocation> merge(const QList<OCSession>& live, const SessionsByFolder& cached,
                                 const QString& workspacePath)
{
    SessionsByFolder lists = cached; // shares; detaches only when written
    // An empty live list replaces only a folder that already has a cached list, so it never adds
    // an empty folder entry.
    if (const auto folder = projectPath::canonicalLocalProjectPath(workspacePath))
        if (!live.isEmpty() || lists.contains(*folder))
            lists.insert(*folder, live);

    QList<SessionWithLocation> result;
    QSet<QString> seen;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        for (const OCSession& session : it.value()) {
            if (seen.contains(session.id))
                continue;
            auto folder = projectPath::sessionFolder(session, it.key());
            if (!folder)
                continue;
            // The id is recorded only once a folder is found, so a copy with no accepted folder
            // does not block a later copy under another key.
            seen.insert(session.id);
            result.append(SessionWithLocation{session, SelectedLocation::local(std::move(*folder))});
        }
    }
    // Sessions with equal keys keep folder-key order; for example, two sessions with no time both
    // get key 0.
    std::stable_sort(result.begin(), result.end(), [](const SessionWithLocation& a, const SessionWithLocation& b) {
        return projectPath::createdSortKey(a.session) > projectPath::createdSortKey(b.session);
    });
    return result;
}

QList<SessionWithLocation> derived(const QList<OCSession>& live, const SessionsByFolder& cached,
                                   const QString& workspacePath)
{
    Memo& last = memo();
    // Lists that share their data compare by pointer; equal copies compare equal and are taken over,
    // so that the next check is a pointer compare again.
    const bool same = last.live == live && last.cached == cached && last.workspacePath == workspacePath;
    if (!same) {
        last.entries = merge(live, cached, workspacePath);
        ++last.derivations;
    }
    last.live = live;
    last.cached = cached;
    last.workspacePath = workspacePath;
    return last.entries;
}

quint64 derivations()
{
    return memo().derivations;
}

} // namespace AppFeature::mergedSessions
