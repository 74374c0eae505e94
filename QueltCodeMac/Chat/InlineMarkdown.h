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
    // The same style, whatever the text.
    bool looksLike(const InlineRun& other) const
    {
        return emphasis == other.emphasis && strong == other.strong && code == other.code
            && strikethrough == other.strikethrough && link == other.link;
    }
};

// Inline Markdown of model text: emphasis, strong emphasis, code spans, strikethrough and links,
// with every other character kept exactly as typed (spaces, line breaks, block syntax such as "# ",
// "- " or "> "). Fenced code is one code run, verbatim, fences included; inline syntax stays within
// its paragraph (MarkdownBlocks.h). The text is untrusted: the result is plain runs, never markup,
// so raw HTML shows as the characters it is made of. Linear in the text's length for practical inputs.
namespace InlineMarkdown {

std::vector<InlineRun> parse(const QString& text);

// http, https and mailto only (letter case ignored): a link with any other scheme, or none, must
// not open, so it cannot reach a file, a custom scheme or a script.
bool isOpenableLink(const QString& href);

} // namespace InlineMarkdown

// The runs of a text that grows while it streams: each update parses again only from the first
// block that the previous text had not finished, or that the new text changed. The runs are those of
// InlineMarkdown::parse, except that runs of two blocks are never joined.
class InlineMarkdownStream {
public:
    const std::vector<InlineRun>& update(const QString& text);
    const std::vector<InlineRun>& runs() const { return m_runs; }
    // The runs before this index are the previous update's, unchanged.
    std::size_t keptRuns() const { return m_keptRuns; }
    // Where the last update began to parse.
    qsizetype parsedFrom() const { return m_parsedFrom; }

private:
    struct Finished {
        qsizetype end;
        qsizetype readTo;
        std::size_t runEnd;
    };
    QString m_text;
    std::vector<InlineRun> m_runs;
    std::vector<Finished> m_finished; // the leading blocks that no appended text can change
    std::size_t m_keptRuns = 0;
    qsizetype m_parsedFrom = 0;
};
