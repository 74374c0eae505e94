#pragma once

#include "Json.h"

// One entry of a folder listing of the engine's file browser.
struct OCFileNode {
    QString path;
    QString type; // "directory" for a folder; anything else is a file
    std::optional<qint64> size;

    const QString& id() const { return path; }
    // The last path component: "src/" gives "src", "/" gives "/".
    QString name() const;
    bool isDirectory() const { return type == QLatin1StringView("directory"); }

    bool operator==(const OCFileNode&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("path", &OCFileNode::path), json::field("type", &OCFileNode::type),
                          json::field("size", &OCFileNode::size)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCFileNode);
