#include "OCPermissionRequest.h"

#include <QStringList>

namespace {

// The engine asks before a tool reaches outside the project; its patterns are globs, its metadata
// names the path itself.
const QLatin1StringView externalDirectory("external_directory");

} // namespace

QString OCPermissionRequest::displayTitle() const
{
    if (permission == QLatin1StringView("bash"))
        return QStringLiteral("Run command");
    if (permission == QLatin1StringView("write"))
        return QStringLiteral("Create file");
    if (permission == QLatin1StringView("edit"))
        return QStringLiteral("Edit file");
    if (permission == QLatin1StringView("read"))
        return QStringLiteral("Read file");
    if (permission == externalDirectory)
        return QStringLiteral("Access outside project");
    return permission;
}

QString OCPermissionRequest::displayDetail() const
{
    if (permission == externalDirectory)
        for (const char* key : {"filepath", "parentDir"})
            if (const auto path = metadata.find(QLatin1String(key)); path != metadata.end() && !path->second.isEmpty())
                return path->second;
    if (const auto command = metadata.find(QStringLiteral("command")); command != metadata.end())
        return command->second;
    if (const auto path = metadata.find(QStringLiteral("path")); path != metadata.end())
        return path->second;
    return QStringList(patterns.begin(), patterns.end()).join(QStringLiteral(", "));
}
