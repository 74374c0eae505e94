#pragma once

// The state's merged chat list (State::allSessions): every known chat of every folder, from the
// live list, the cached lists and the project folder. The sidebar and the files sub-tab read it
// after every store update, which while an answer streams is every delta, and deriving it costs
// milliseconds for a long history; so it is derived again only when its inputs changed. The last
// inputs are kept (implicitly shared), which makes "unchanged" a pointer compare, and the list is
// handed out shared, so observers compare it by pointer too.

#include "AppFeatureStateTypes.h"
#include "ProjectPath.h"

#include "Models/OCSession.h"

#include <QList>
#include <QString>

namespace AppFeature::mergedSessions {

// Every known chat of every folder, each at its canonical folder, newest first (stable). The live
// list replaces the current folder's cached list (even when empty, if the folder has one); a session
// id appears once, the first copy in folder-key order winning.
QList<SessionWithLocation> merge(const QList<OCSession>& live, const SessionsByFolder& cached,
                                 const QString& workspacePath);

// merge() of these inputs, derived only when they differ from the last inputs asked for on this
// thread (the main thread asks for the store's state only).
QList<SessionWithLocation> derived(const QList<OCSession>& live, const SessionsByFolder& cached,
                                   const QString& workspacePath);

// How often derived() merged on this thread; tests count it.
quint64 derivations();

} // namespace AppFeature::mergedSessions
