#pragma once

#include <QString>

#include <functional>

// The system clipboard as views use it; tests pass a recorder instead of the live value.
struct Pasteboard {
    // Replaces whatever the clipboard holds with `text` as plain text.
    std::function<void(const QString& text)> copyText;

    static Pasteboard live();
};
