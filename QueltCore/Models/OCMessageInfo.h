#pragma once

#include "OCError.h"
#include "OCTime.h"
#include "OCTokens.h"

// The header of a message: who wrote it, when, at what cost, with which error.
struct OCMessageInfo {
    QString id;
    QString sessionID;
    QString role; // "user" or "assistant" from the engine; any text is kept
    OCTime time;
    std::optional<QString> agent;
    std::optional<double> cost;
    std::optional<OCTokens> tokens;
    std::optional<OCError> error;

    bool operator==(const OCMessageInfo&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &OCMessageInfo::id),         json::field("sessionID", &OCMessageInfo::sessionID),
            json::field("role", &OCMessageInfo::role),     json::field("time", &OCMessageInfo::time),
            json::field("agent", &OCMessageInfo::agent),   json::field("cost", &OCMessageInfo::cost),
            json::field("tokens", &OCMessageInfo::tokens), json::field("error", &OCMessageInfo::error),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(OCMessageInfo);
