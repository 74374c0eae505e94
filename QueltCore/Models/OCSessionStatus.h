#pragma once

#include "Json.h"

// A session's working status: "idle", "busy" or "retry" are the ones acted on.
struct OCSessionStatus {
    QString type;
    std::optional<qint64> attempt;
    std::optional<QString> message; // the text that goes with a retry
    std::optional<double> next;

    bool operator==(const OCSessionStatus&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("type", &OCSessionStatus::type), json::field("attempt", &OCSessionStatus::attempt),
                          json::field("message", &OCSessionStatus::message), json::field("next", &OCSessionStatus::next)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCSessionStatus);
