#pragma once

#include "OCTodo.h"

#include <variant>
#include <vector>

// What a tool card shows as its body: a todo list, a block of preformatted text, or nothing.
struct OCToolPresentation {
    struct Todos {
        std::vector<OCTodo> items;
        bool operator==(const Todos&) const = default;
    };
    struct RawCode {
        QString text;
        bool operator==(const RawCode&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    using Output = std::variant<Todos, RawCode, None>;

    Output output;

    // A todo list or a text counts as visible even when empty.
    bool hasVisibleOutput() const { return !std::holds_alternative<None>(output); }

    bool operator==(const OCToolPresentation&) const = default;
};
