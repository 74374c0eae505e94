/*
 * Builds a permission prompt by hand from loosely typed engine JSON, turning wrong types into
 * empty values instead of failures. It then derives an English title and a one-line detail for
 * display. fromEngineJson fills the fields that displayTitle and displayDetail later read. The
 * detail picks among metadata keys, so every metadata value is flattened to a text at decode time.
 */
#include "OCPermissionRequest.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// The engine asks before a tool reaches outside the project; its patterns are globs, its metadata
// names the path itself.
const QLatin1StringView externalDirectory("external_directory");

// The metadata of a permission prompt as texts: numbers in decimal, Booleans as "1" and "0",
// null, arrays and objects as their compact JSON.
QString metadataText(const QJsonValue& value)
{
    // For example, true gives "1" and false "0". Any other non-text value, null included, goes
    // through json::serialize.
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return QString::fromUtf8(json::serialize(value));
    }
}

} // namespace

OCPermissionRequest OCPermissionRequest::fromEngineJson(const QJsonObject& properties)
{
    OCPermissionRequest request;
    // toString gives "" for a missing or non-text value, so none of these three fields can fail
    // the request.
    request.id = properties.value(QLatin1StringView("id")).toString();
    request.sessionID = properties.value(QLatin1StringView("sessionID")).toString();
    request.permission = properties.value(QLatin1StringView("permission")).toString();

    const QJsonValue patterns = properties.value(QLatin1StringView("patterns"));
    if (patterns.isArray()) {
        const QJsonArray array = patterns.toArray();
        std::vector<QString> texts;
        texts.reserve(std::size_t(array.size()));
        // A single non-text element drops the whole list: ["a", 1] leaves patterns empty rather
        // than keeping "a".
        bool allTexts = true;
        for (const auto& element : array) {
            if (!element.isString()) {
                allTexts = false;
                break;
            }
            texts.push_back(element.toString());
        }
        if (allTexts)
            request.patterns = std::move(texts);
    }

    const QJsonValue metadata = properties.value(QLatin1StringView("metadata"));
    if (metadata.isObject()) {
        const QJsonObject object = metadata.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            request.metadata.emplace(it.key(), metadataText(it.value()));
    }
    return request;
}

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
    // For external_directory, "filepath" is tried before "parentDir". An empty value falls through
    // to the next key and then to the general lookups below.
    if (permission == externalDirectory)
        for (const char* key : {"filepath", "parentDir"})
            if (const auto path = metadata.find(QLatin1String(key)); path != metadata.end() && !path->second.isEmpty())
                return path->second;
    // Unlike the keys above, a present but empty command or path is still returned, so it gives
    // "".
    if (const auto command = metadata.find(QStringLiteral("command")); command != metadata.end())
        return command->second;
    if (const auto path = metadata.find(QStringLiteral("path")); path != metadata.end())
        return path->second;
    // With no patterns this gives "".
    return QStringList(patterns.begin(), patterns.end()).join(QStringLiteral(", "));
}
