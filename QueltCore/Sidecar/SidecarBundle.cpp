/*
 * Locates the engine and its resource files relative to the running executable. Paths are built by
 * plain string joining, and only resource() checks the file system.
 */
#include "SidecarBundle.h"

#include <QCoreApplication>
#include <QFileInfo>

SidecarBundle SidecarBundle::main()
{
    const QString folder = QCoreApplication::applicationDirPath();
    return at(folder, folder + QStringLiteral("/Resources"));
}

SidecarBundle SidecarBundle::at(const QString& bundlePath, const QString& resourcesPath)
{
    return SidecarBundle{bundlePath, resourcesPath};
}

std::optional<QString> SidecarBundle::resource(const QString& name, const QString& extension) const
{
    // For name "x" and extension "md" this gives "<resources>/x.md"; a folder of that name gives
    // nullopt.
    const QString path = resourcesPath + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

QString SidecarBundle::engineExecutablePath() const
{
    return resourcesPath + QStringLiteral("/opencode");
}
