#pragma once

#include "OCTime.h"

// A text that, when it is anything but a text, counts as absent instead of failing its record.
struct TextOrAbsentCodec {
    static std::optional<QString> decode(const QJsonValue& value, json::Path&)
    {
        if (value.isString())
            return value.toString();
        return std::nullopt;
    }
    static QJsonValue encode(const QString& value) { return value; }
};

// A chat session of the engine.
struct OCSession {
    QString id;
    std::optional<QString> title;
    std::optional<OCTime> time;
    std::optional<QString> permission;
    std::optional<QString> directory;
    std::optional<QString> parentID; // set on the sessions of sub-agents, naming the session that started them

    bool operator==(const OCSession&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &OCSession::id),
            json::field("title", &OCSession::title),
            json::field("time", &OCSession::time),
            // Sub-agent sessions carry an array of permission rules here; failing on it would
            // lose the whole session list, so anything but a text leaves the field absent.
            json::fieldWith<TextOrAbsentCodec>("permission", &OCSession::permission),
            json::field("directory", &OCSession::directory),
            json::field("parentID", &OCSession::parentID),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(OCSession);
