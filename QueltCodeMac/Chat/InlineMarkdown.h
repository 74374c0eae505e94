#pragma once

#include <QString>

#include <vector>

// One styled run of a text part. `link` is set only for links that may open (see isOpenableLink);
// any other link keeps its label as plain text.
struct InlineRun {
    QString text;
    int emphasis = 0; // nesting depth; drawn italic when above zero
    int strong = 0;
    bool code = false;
    bool strikethrough = false;
    QString link;

    bool operator==(const InlineRun&) const = default;
};

// Inline Markdown of model text: emphasis, strong emphasis, code spans, strikethrough and links,
// with every other character kept exactly as typed (spaces, line breaks, block syntax such as "# ",
// "- " or "> "). The text is untrusted: the result is plain runs, never markup, so raw HTML shows
// as the characters it is made of. Linear in the text's length for practical inputs.
namespace InlineMarkdown {

std::vector<InlineRun> parse(const QString& text);

// http, https and mailto only (letter case ignored): a link with any other scheme, or none, must
// not open, so it cannot reach a file, a custom scheme or a script.
bool isOpenableLink(const QString& href);

} // namespace InlineMarkdown
