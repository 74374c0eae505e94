#pragma once

#include "Models/OCMessagePart.h"

#include <QString>

#include <optional>

// How a tool card names a call: its symbols, its English title and subtitle. Pure functions of the
// part and the folders paths are shown against; the card and its tests share them.
namespace ToolCallTitles {

// The folders a path is shown against. A blank workspace falls back to the current folder.
struct Folders {
    QString workspacePath;
    QString currentPath;
    QString homePath;

    // The workspace with the process's current folder and the user's home folder.
    static Folders live(const QString& workspacePath);

    bool operator==(const Folders&) const = default;
};

enum class StatusTone { secondary, orange, green, red };

struct StatusSymbol {
    QString symbol;
    StatusTone tone = StatusTone::secondary;
    bool operator==(const StatusSymbol&) const = default;
};

// A running call reads as stalled once its message no longer streams; a shell command the engine
// stopped reads as stopped, neither a success nor a failure.
StatusSymbol statusSymbol(const OCMessagePart& part, bool isActive);
QString toolIcon(const OCMessagePart& part);
QString toolTitle(const OCMessagePart& part, const Folders& folders);
std::optional<QString> subtitle(const OCMessagePart& part, const Folders& folders);
std::optional<QString> toolDetails(const OCMessagePart& part, const Folders& folders);
std::optional<QString> workdirDisplay(const OCMessagePart& part, const Folders& folders);

// True when the card has a body to open: visible output, a non-empty error, or the engine's note on
// a command it stopped.
bool hasDetails(const OCMessagePart& part);

// Relative to the workspace when under it ("." for the workspace itself), else absolute.
QString displayPath(const std::optional<QString>& path, const Folders& folders);
QString searchTitle(const QString& prefix, const std::optional<QString>& pattern, const std::optional<QString>& path,
                    std::optional<qint64> count, const Folders& folders);
QString quotedTitle(const QString& prefix, const std::optional<QString>& value);
QString resultSuffix(std::optional<qint64> count, const QString& label);
// "code_reviewer" gives "Code Reviewer".
QString titleCase(const QString& text);
// Trims spaces and tabs (Unicode space separators) at both ends; line breaks stay.
QString trimmingSpaces(const QString& text);

} // namespace ToolCallTitles
