/*
 * Holds the optional token counts of one message with the JSON key of each. A count the engine
 * leaves out stays absent and is not written when encoding.
 */
#pragma once

#include "Json.h"

// Token counts the engine reports for one message.
struct OCTokens {
    std::optional<qint64> input;
    std::optional<qint64> output;
    std::optional<qint64> reasoning;
    std::optional<qint64> total;

    bool operator==(const OCTokens&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("input", &OCTokens::input), json::field("output", &OCTokens::output),
                          json::field("reasoning", &OCTokens::reasoning), json::field("total", &OCTokens::total)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCTokens);
