#pragma once

#include "Json.h"

// An error the engine reports for a message or a session.
struct OCError {
    std::optional<QString> name;
    std::optional<QString> message;

    bool operator==(const OCError&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("name", &OCError::name), json::field("message", &OCError::message)};
    }

    // The engine sends {"name": ..., "data": {"message": ...}}: without a top-level "message" the
    // text is taken from "data", or every engine error would reach the user without its text.
    static OCError fromJson(const QJsonValue& value, json::Path& path);
};

QUELT_JSON_EXTERN_RECORD(OCError);
