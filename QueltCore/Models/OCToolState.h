#pragma once

#include "OCToolInput.h"
#include "OCToolMetadata.h"
#include "OCToolTime.h"

// The state of one tool call. A malformed value the engine wrote fails the whole state; the input,
// which a model wrote, never does: what of it does not decode is absent (an input that is not even
// an object leaves `input` absent).
struct OCToolState {
    QString status; // "pending", "running", "completed", "error", or any other text as it came
    std::optional<OCToolInput> input;
    std::optional<QString> output;
    std::optional<QString> title;
    std::optional<OCToolMetadata> metadata;
    std::optional<OCToolTime> time;
    std::optional<QString> error;

    bool operator==(const OCToolState&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("status", &OCToolState::status),
            json::fieldWith<json::OrAbsent<OCToolInput>>("input", &OCToolState::input),
            json::field("output", &OCToolState::output),
            json::field("title", &OCToolState::title),
            json::field("metadata", &OCToolState::metadata),
            json::field("time", &OCToolState::time),
            json::field("error", &OCToolState::error),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(OCToolState);
