#pragma once

#include "Json.h"

#include <map>
#include <vector>

// A permission prompt of the engine, from a "permission.asked" event or the engine's pending list.
struct OCPermissionRequest {
    QString id;
    QString sessionID;
    QString permission; // "bash", "edit", ...
    std::vector<QString> patterns;
    std::map<QString, QString> metadata; // e.g. "command" or "path"

    // Read tolerantly: a missing or non-text id, session or kind is "", patterns that are not all
    // texts are none, metadata values become texts (numbers in decimal, Booleans "1"/"0", others as
    // compact JSON).
    static OCPermissionRequest fromEngineJson(const QJsonObject& properties);

    // An English title for the kind of permission ("Run command", ...), else the kind itself.
    QString displayTitle() const;
    // The command, else the path, else the patterns joined with ", "; for a request to reach outside
    // the project, the file or folder it names comes first.
    QString displayDetail() const;

    bool operator==(const OCPermissionRequest&) const = default;
};

// The three answers to a permission prompt; the raw text is what goes to the engine.
enum class OCPermissionReply { once, always, reject };

template <>
struct json::EnumNames<OCPermissionReply> {
    static constexpr std::array<std::pair<OCPermissionReply, std::string_view>, 3> table{{
        {OCPermissionReply::once, "once"},
        {OCPermissionReply::always, "always"},
        {OCPermissionReply::reject, "reject"},
    }};
};
