#include "OCPermissionRequest.h"

#include <QStringList>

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
    return permission;
}

QString OCPermissionRequest::displayDetail() const
{
    if (const auto command = metadata.find(QStringLiteral("command")); command != metadata.end())
        return command->second;
    if (const auto path = metadata.find(QStringLiteral("path")); path != metadata.end())
        return path->second;
    return QStringList(patterns.begin(), patterns.end()).join(QStringLiteral(", "));
}
