#pragma once

#include "JsonLenient.h"
#include "OCQuestion.h"
#include "OCTodo.h"

// The arguments the engine gave a tool; which fields a tool fills depends on the tool.
// A model wrote them, and the engine keeps them verbatim even when they break the tool's schema
// (it answers such a call with an error): they are decoded leniently (JsonLenient.h), so a todo
// without a priority or a "replaceAll" of "yes" costs that value, never the part or its message.
struct OCToolInput {
    std::optional<QString> command;     // bash
    std::optional<QString> path;        // list, ls, glob, grep
    std::optional<QString> filePath;    // read, write, edit
    std::optional<QString> content;     // write
    std::optional<QString> pattern;     // glob, grep
    std::optional<QString> description; // bash, task
    std::optional<QString> workdir;     // bash
    std::optional<QString> url;         // webfetch, fetch
    std::optional<QString> query;       // websearch, codesearch
    std::optional<QString> name;        // skill
    std::optional<bool> replaceAll;     // edit
    std::optional<QString> subagentType; // task
    std::optional<std::vector<OCTodo>> todos;         // todowrite
    std::optional<std::vector<OCQuestion>> questions; // question

    bool operator==(const OCToolInput&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("command", &OCToolInput::command),
            json::field("path", &OCToolInput::path),
            json::field("filePath", &OCToolInput::filePath),
            json::field("content", &OCToolInput::content),
            json::field("pattern", &OCToolInput::pattern),
            json::field("description", &OCToolInput::description),
            json::field("workdir", &OCToolInput::workdir),
            json::field("url", &OCToolInput::url),
            json::field("query", &OCToolInput::query),
            json::field("name", &OCToolInput::name),
            json::field("replaceAll", &OCToolInput::replaceAll),
            json::field("subagent_type", &OCToolInput::subagentType),
            json::field("todos", &OCToolInput::todos),
            json::field("questions", &OCToolInput::questions),
        };
    }

    static OCToolInput fromJson(const QJsonValue& value, json::Path& path)
    {
        return json::decodeFieldsLeniently<OCToolInput>(value, path);
    }
};

QUELT_JSON_EXTERN_RECORD(OCToolInput);
