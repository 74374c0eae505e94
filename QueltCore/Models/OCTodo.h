#pragma once

#include "Json.h"

// One item of the todo list the engine's todo tool keeps; every text is stored as it came
// ("pending", "in_progress", "completed", "cancelled" or any other status).
struct OCTodo {
    QString content;
    QString status;
    QString priority;

    bool operator==(const OCTodo&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("content", &OCTodo::content), json::field("status", &OCTodo::status),
                          json::field("priority", &OCTodo::priority)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCTodo);
