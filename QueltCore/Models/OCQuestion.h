#pragma once

#include "Json.h"

#include <vector>

// One choice of a question the engine puts to the user.
struct OCQuestionOption {
    QString label;
    QString description;

    bool operator==(const OCQuestionOption&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("label", &OCQuestionOption::label),
                          json::field("description", &OCQuestionOption::description)};
    }
};

// A multiple-choice question of the engine.
struct OCQuestion {
    QString question;
    QString header;
    std::vector<OCQuestionOption> options;
    bool multiple = false;
    std::optional<bool> custom;

    bool operator==(const OCQuestion&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("question", &OCQuestion::question),
            json::field("header", &OCQuestion::header),
            json::field("options", &OCQuestion::options),
            // The engine leaves "multiple" out for single-choice questions; requiring it would
            // fail the whole transcript that holds the question.
            json::fieldOr("multiple", &OCQuestion::multiple, false),
            json::field("custom", &OCQuestion::custom),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(OCQuestionOption);
QUELT_JSON_EXTERN_RECORD(OCQuestion);
