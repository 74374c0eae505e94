#pragma once

#include "Json.h"

// One changed file of an "apply_patch" call.
struct OCPatchFile {
    std::optional<QString> filePath;
    std::optional<QString> relativePath;
    std::optional<QString> type; // "add", "delete", "move" or any other text, stored as it came
    std::optional<QString> patch;
    std::optional<qint64> additions;
    std::optional<qint64> deletions;
    std::optional<QString> movePath;

    // The file's block in a patch card, e.g. "# Created x/y.c\n+1"; every file yields one.
    std::optional<QString> presentationText() const;

    bool operator==(const OCPatchFile&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("filePath", &OCPatchFile::filePath),   json::field("relativePath", &OCPatchFile::relativePath),
            json::field("type", &OCPatchFile::type),           json::field("patch", &OCPatchFile::patch),
            json::field("additions", &OCPatchFile::additions), json::field("deletions", &OCPatchFile::deletions),
            json::field("movePath", &OCPatchFile::movePath),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(OCPatchFile);
