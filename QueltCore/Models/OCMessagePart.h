#pragma once

#include "OCToolPresentation.h"
#include "OCToolState.h"

// One part of a message: a piece of text or reasoning, a tool call, or another kind the engine
// defines ("step-start", "step-finish", "patch", ...), whose type text is kept as it came.
struct OCMessagePart {
    // Built from a raw text with json::fromString (exact, case-sensitive); not coded by itself.
    enum class ToolStatus { pending, running, completed, error };

    QString id;
    QString type;
    std::optional<QString> text; // streamed text is appended here
    std::optional<QString> tool; // "bash", "edit", "write", "apply_patch", "todowrite", "question", ...
    std::optional<OCToolState> toolState; // under "state"; read only for parts of type "tool"
    std::optional<QString> callID;
    std::optional<bool> synthetic;

    bool isToolCall() const { return type == QLatin1StringView("tool"); }
    bool isText() const { return type == QLatin1StringView("text"); }
    bool isReasoning() const { return type == QLatin1StringView("reasoning"); }

    // How a tool card titles and shows the call. All recomputed from the fields on every call.
    QString toolDisplayName() const;
    ToolStatus toolStatus() const; // no state, or an unknown status text, reads as pending
    std::optional<QString> toolOutput() const;
    OCToolPresentation toolPresentation() const;

    bool operator==(const OCMessagePart&) const = default;

    // Encoding writes "state" whenever a state is held, whatever the type.
    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &OCMessagePart::id),         json::field("type", &OCMessagePart::type),
            json::field("text", &OCMessagePart::text),     json::field("tool", &OCMessagePart::tool),
            json::field("state", &OCMessagePart::toolState), json::field("callID", &OCMessagePart::callID),
            json::field("synthetic", &OCMessagePart::synthetic),
        };
    }

    // A "state" member of a part that is not a tool call is never read, so whatever it holds
    // cannot fail the part.
    static OCMessagePart fromJson(const QJsonValue& value, json::Path& path);
};

template <>
struct json::EnumNames<OCMessagePart::ToolStatus> {
    static constexpr std::array<std::pair<OCMessagePart::ToolStatus, std::string_view>, 4> table{{
        {OCMessagePart::ToolStatus::pending, "pending"},
        {OCMessagePart::ToolStatus::running, "running"},
        {OCMessagePart::ToolStatus::completed, "completed"},
        {OCMessagePart::ToolStatus::error, "error"},
    }};
};

QUELT_JSON_EXTERN_RECORD(OCMessagePart);
