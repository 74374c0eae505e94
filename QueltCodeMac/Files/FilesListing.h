#pragma once

#include "Models/AppLanguage.h"
#include "Models/OCFileNode.h"
#include "State/AppFeatureState.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// The pure rules of the project browser: which folder it lists, how a listing is ordered, labelled
// and navigated, and which files may be shown in the file manager.
namespace FilesListing {

// The open chat's own folder when the engine reported one, else the project folder ("" for none).
QString activeChatDirectory(const AppFeature::State& state);

// Directories first, then files; each by the locale's collation of their names; ties keep their
// order.
std::vector<OCFileNode> sorted(std::vector<OCFileNode> nodes, const QLocale& locale = QLocale());

// The symbol of a file by the lower-cased extension of its name ("doc" for none).
QString iconForFile(const QString& name);

struct Crumb {
    QString path;
    QString name;
    bool operator==(const Crumb&) const = default;
};
// The crumbs after the root crumb: "src/app" gives (src, src) and (src/app, app); "." none.
QList<Crumb> pathSegments(const QString& currentPath);
// Whether a crumb stands for the folder being listed. The engine writes folders with a trailing
// "/" ("src/"), so that "/" does not count.
bool isCurrentCrumb(const Crumb& crumb, const QString& currentPath);

// A byte count as files are measured: decimal units, "Zero KB", "1 byte", "999 bytes", "12 KB",
// "1.5 MB", "2.25 GB".
QString formattedSize(qint64 bytes, AppLanguage language);

// The absolute path of a listed entry under the listed folder, for showing it in the file manager;
// none when there is no local folder (empty, "/workspace…", "cloud://…") or when the entry's path,
// cleaned, would leave that folder.
std::optional<QString> localPath(const QString& directory, const QString& entryPath);

} // namespace FilesListing
