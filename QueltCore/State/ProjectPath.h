#pragma once

// Project-folder paths: the one normalization used wherever a folder is stored, becomes a key or is
// compared, and the operations built on it. `AppFeature::State` offers them as its static members.
//
// A folder is accepted only as an absolute local path, and never as one of the broad folders an
// engine must not be let loose in: "/", the home folder, and the home folder's Desktop, Documents
// and Downloads (folders inside them are fine). Cloud paths ("cloud://…") and the cloud
// workspaces' mount ("/workspace" and what lies under it) are no local folders. Relative paths are
// refused too: the engine's working folder would depend on the app's own current folder.
//
// Pure functions of their arguments, the home folder (QDir::homePath) and the file system; they
// never fail and log nothing, so any thread may call them. Maps are walked in key order, so which
// copy of a session listed under two folders wins never depends on hashing.

#include "Models/OCSession.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The session lists of every project folder, keyed by canonical folder path.
using SessionsByFolder = QMap<QString, QList<OCSession>>;

namespace projectPath {

// Trims white space and line breaks, refuses "cloud://…" and the workspace mount (tested on the
// trimmed text, before expansion), expands "~", "~/…" and "~user/…", refuses a relative path,
// then standardizes: "//" and "/./" become "/", a trailing "/" goes, and each ".." leads to the
// real parent of what precedes it (symbolic links before it followed; where nothing exists on
// disk the previous component is simply dropped). A path without ".." keeps its links. Finally
// refuses the protected folders. Text comparison is exact (QString ==), with no case folding or
// Unicode normalisation.
std::optional<QString> canonicalLocalProjectPath(const QString& text);

// The accepted paths of `paths`, canonical, first occurrence kept, in input order; stops once
// `limit` paths are collected (a limit of 0 or less collects all).
QStringList canonicalLocalProjectPaths(const QStringList& paths, int limit);

// Regroups cached session lists under canonical folders: each session goes under its own
// directory when that is accepted, else under its list's key, else is dropped; a session id is
// placed once (the first copy in key order wins); lists are newest first (stable) and never empty.
SessionsByFolder canonicalSessionsCache(const std::map<QString, std::vector<OCSession>>& cache);

// The folder a session belongs to: its own directory when accepted, else the key it was listed
// under when accepted, else none.
std::optional<QString> sessionFolder(const OCSession& session, const QString& listedUnder);

// Whether two canonical folders are one: their texts agree or they resolve to the same real
// folder. The engine names a folder reached through a symbolic link by its resolved path.
bool sameFolder(const QString& a, const QString& b);

// "/workspace" itself or a path under it; "/workspaces/x" and "/workspace-old" are ordinary paths.
bool isWorkspaceMount(const QString& path);

// "/", H, H/Desktop, H/Documents, H/Downloads for the home folder H; built afresh on every call.
QStringList broadProtectedWorkspaceRoots();

// A session's creation time in milliseconds, 0 when it has none: the order of chat lists.
double createdSortKey(const OCSession& session);

} // namespace projectPath
