#pragma once

#include "Json.h"

// One JSON value read as text; anything that is not a text reads as no value, never as a failure.
struct AnyCodable {
    std::optional<QString> value;

    bool operator==(const AnyCodable&) const = default;

    static AnyCodable fromJson(const QJsonValue& input, json::Path&)
    {
        if (input.isString())
            return {input.toString()};
        return {};
    }
};
