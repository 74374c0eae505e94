/*
 * Resolves the per-user data folder from Qt's first GenericDataLocation entry, falling back to a
 * home-relative platform folder, then appends the app's folder name.
 */
#include "AppSupportDirectory.h"

#include <QDir>
#include <QStandardPaths>

QString AppSupportDirectory::base()
{
    const QStringList candidates = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // An empty first entry counts as none, so the result is never a bare relative path.
    if (!candidates.isEmpty() && !candidates.first().isEmpty())
        return candidates.first();
#ifdef __APPLE__
    return QDir::homePath() + QStringLiteral("/Library/Application Support");
#else
    return QDir::homePath() + QStringLiteral("/.local/share");
#endif
}

QString AppSupportDirectory::app()
{
    return base() + QStringLiteral("/QueltCode");
}
