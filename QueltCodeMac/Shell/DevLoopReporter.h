#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The status file and the self-quit of automated development runs. QUELT_DESKTOP_STATUS_FILE names a
// file that gets one JSON line per lifecycle phase ({"phase":...,"detail":...}); QUELT_DESKTOP_AUTO_EXIT_SECONDS
// makes the app quit itself after that many seconds. Both are read once, on first use; without
// them nothing is written and nothing quits. Main-thread only (lines are written in call order).
namespace DevLoopReporter {

// The variable's whole text (not trimmed; empty counts), or none when it is not set.
std::optional<QString> file();
// The parsed auto-exit delay in seconds, or none.
std::optional<double> autoExitDelay();

// The C locale's decimal-to-floating reading of the whole text, exponents included; none for an
// empty text, a text that begins with a blank, or one with anything after the number.
std::optional<double> parseAutoExitSeconds(const QString& text);

// The delay as whole nanoseconds (truncated toward zero; anything between -1 and 0 becomes 0); none
// when it is negative beyond that, not finite, or too large for an unsigned 64-bit count.
std::optional<quint64> nanoseconds(double seconds);

// One compact JSON object line with "phase" and, when `detail` is present and not empty, "detail".
QByteArray line(const QString& phase, const std::optional<QString>& detail);

// Appends the record to the file at `path`; creates the file (atomically) when there is none. A file
// that exists but cannot be opened for appending is left as it is and the failure is logged.
// Never throws; other write failures are ignored.
void append(const QString& path, const QString& phase, const std::optional<QString>& detail = std::nullopt);

// Appends to `file()` when it is set.
void record(const QString& phase, const std::optional<QString>& detail = std::nullopt);

} // namespace DevLoopReporter
