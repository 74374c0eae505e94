#pragma once

#include "Json.h"

#include <QByteArray>

// The content of one file from the engine's file browser.
struct OCFileContent {
    QString type;    // "text" or "binary"
    QString content; // the text itself, or the encoded bytes
    std::optional<QString> encoding; // "base64" is the one form decoded
    std::optional<QString> mimeType;

    bool isBinary() const { return type == QLatin1StringView("binary"); }
    bool isText() const { return type == QLatin1StringView("text"); }
    // The bytes of a binary base64 content; nothing for any other content or for invalid base64.
    std::optional<QByteArray> decodedBytes() const;

    bool operator==(const OCFileContent&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("type", &OCFileContent::type), json::field("content", &OCFileContent::content),
                          json::field("encoding", &OCFileContent::encoding),
                          json::field("mimeType", &OCFileContent::mimeType)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCFileContent);
