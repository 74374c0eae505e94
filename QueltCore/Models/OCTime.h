#pragma once

#include "Json.h"

#include <QDateTime>

// When a message or a session was created and, once done, completed: milliseconds since 1970
// exactly as the engine sent them. They turn into dates only on request.
struct OCTime {
    std::optional<double> created;
    std::optional<double> completed;

    // QDateTime holds whole milliseconds, so a fraction of a millisecond is rounded away here
    // (the stored numbers keep it). A value beyond QDateTime's range gives an invalid date.
    std::optional<QDateTime> createdDate() const;
    std::optional<QDateTime> completedDate() const;

    bool operator==(const OCTime&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("created", &OCTime::created), json::field("completed", &OCTime::completed)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCTime);
