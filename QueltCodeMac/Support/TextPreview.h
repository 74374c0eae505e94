#pragma once

#include <QString>

// The collapsed form of a long text: at most `maxLines` lines and `maxCharacters` user-perceived
// characters (grapheme clusters), and whether anything was cut. The chat's collapsible blocks use
// 5 lines and 500 characters and offer "expand" only when `truncated` is set.
struct TextPreview {
    QString text;
    bool truncated = false;

    bool operator==(const TextPreview&) const = default;

    // Every newline character (LF, VT, FF, CR, NEL, U+2028, U+2029) ends a line, so CR LF makes an
    // empty line. A text within both limits comes back unchanged; otherwise the first lines, joined
    // with LF, cut to `maxCharacters` and trimmed, with no ellipsis. Limits below zero count as zero.
    static TextPreview make(const QString& text, int maxLines, int maxCharacters);
};
