#pragma once

#include "OCDiagnostic.h"
#include "OCPatchFile.h"
#include "OCTodo.h"

#include <map>
#include <vector>

// Tool-specific results of a call.
struct OCToolMetadata {
    std::optional<QString> output;
    std::optional<qint64> exit;
    std::optional<QString> description;
    std::optional<bool> truncated;
    std::optional<qint64> count;   // glob
    std::optional<qint64> matches; // grep
    std::optional<std::vector<OCTodo>> todos; // todowrite
    std::optional<std::vector<QString>> loaded; // read
    std::optional<QString> sessionId; // "sessionId" with a lower-case d, unlike the message records
    std::optional<qint64> results;    // codesearch
    std::optional<qint64> numResults; // websearch
    std::optional<QString> diff;      // edit, apply_patch
    std::optional<std::vector<OCPatchFile>> files; // apply_patch
    // Keyed by file path; a map compares equal whatever order the engine listed the paths in.
    std::optional<std::map<QString, std::vector<OCDiagnostic>>> diagnostics;
    std::optional<std::vector<std::vector<QString>>> answers; // question: one list per question

    // The errors among the diagnostics, per file in path order, or nothing when there are none.
    std::optional<QString> diagnosticsText() const;

    bool operator==(const OCToolMetadata&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("output", &OCToolMetadata::output),
            json::field("exit", &OCToolMetadata::exit),
            json::field("description", &OCToolMetadata::description),
            json::field("truncated", &OCToolMetadata::truncated),
            json::field("count", &OCToolMetadata::count),
            json::field("matches", &OCToolMetadata::matches),
            json::field("todos", &OCToolMetadata::todos),
            json::field("loaded", &OCToolMetadata::loaded),
            json::field("sessionId", &OCToolMetadata::sessionId),
            json::field("results", &OCToolMetadata::results),
            json::field("numResults", &OCToolMetadata::numResults),
            json::field("diff", &OCToolMetadata::diff),
            json::field("files", &OCToolMetadata::files),
            json::field("diagnostics", &OCToolMetadata::diagnostics),
            json::field("answers", &OCToolMetadata::answers),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(OCToolMetadata);
