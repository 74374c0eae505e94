#pragma once

#include <QString>

#include <optional>

// Text rules of the tool cards.
namespace displayText {

// Removes, from both ends, space separators (Unicode Zs), tabs and line breaks
// (U+000A to U+000D, U+0085, U+2028, U+2029); other white space stays.
QString trimmed(const QString& text);

// The trimmed text, or nothing when that is empty or the text is absent.
std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text);

// Removes terminal control sequences introduced by ESC "[" up to their final character
// (U+0040 to U+007E), or to the end of the text when none comes. Other escapes stay.
QString strippingAnsiSequences(const QString& text);

// The number of user-perceived characters (extended grapheme clusters).
qsizetype characterCount(const QString& text);

// The first `count` user-perceived characters, never cutting one in two.
QString characterPrefix(const QString& text, qsizetype count);

} // namespace displayText
