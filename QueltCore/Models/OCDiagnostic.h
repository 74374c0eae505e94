#pragma once

#include "Json.h"

// A position in a file, 0-based as the engine (and the language servers behind it) counts.
struct OCDiagnosticPosition {
    qint64 line = 0;
    qint64 character = 0;

    bool operator==(const OCDiagnosticPosition&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("line", &OCDiagnosticPosition::line),
                          json::field("character", &OCDiagnosticPosition::character)};
    }
};

// A span in a file.
struct OCDiagnosticRange {
    OCDiagnosticPosition start;
    std::optional<OCDiagnosticPosition> end;

    bool operator==(const OCDiagnosticRange&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("start", &OCDiagnosticRange::start), json::field("end", &OCDiagnosticRange::end)};
    }
};

// One diagnostic reported after a change to a file. Nothing is checked: an unknown severity or a
// negative line is stored as it came.
struct OCDiagnostic {
    std::optional<qint64> severity; // 1 error, 2 warning, 3 information, 4 hint
    std::optional<QString> message;
    std::optional<OCDiagnosticRange> range;

    // One line such as "Error [1:5] boom": positions shown 1-based, the range's end left out.
    QString prettyText() const;

    bool operator==(const OCDiagnostic&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("severity", &OCDiagnostic::severity), json::field("message", &OCDiagnostic::message),
                          json::field("range", &OCDiagnostic::range)};
    }
};

QUELT_JSON_EXTERN_RECORD(OCDiagnosticPosition);
QUELT_JSON_EXTERN_RECORD(OCDiagnosticRange);
QUELT_JSON_EXTERN_RECORD(OCDiagnostic);
