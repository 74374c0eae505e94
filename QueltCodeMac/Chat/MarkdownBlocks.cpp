#include "MarkdownBlocks.h"

#include <optional>

namespace {

struct Line {
    qsizetype start = 0;
    qsizetype end = 0;  // before the line break
    qsizetype next = 0; // after the line break; end when there is none yet
    bool complete() const { return next > end; }
};

Line lineAt(QStringView text, qsizetype start)
{
    const qsizetype lineBreak = text.indexOf(u'\n', start);
    if (lineBreak < 0)
        return {start, text.size(), text.size()};
    return {start, lineBreak, lineBreak + 1};
}

bool isBlank(QStringView text, const Line& line)
{
    for (qsizetype i = line.start; i < line.end; ++i)
        if (text[i] != u' ' && text[i] != u'\t' && text[i] != u'\r')
            return false;
    return true;
}

struct Fence {
    qsizetype length = 0;
    qsizetype after = 0; // the first character after the backticks
};

// At most three spaces, then three or more backticks. (Tilde fences are left out: in model text
// "~~~" is far more often a stray strikethrough than a fence.)
std::optional<Fence> fenceRun(QStringView text, const Line& line)
{
    qsizetype at = line.start;
    while (at < line.end && at - line.start < 4 && text[at] == u' ')
        ++at;
    if (at - line.start > 3 || at >= line.end || text[at] != u'`')
        return std::nullopt;
    qsizetype end = at;
    while (end < line.end && text[end] == u'`')
        ++end;
    if (end - at < 3)
        return std::nullopt;
    return Fence{end - at, end};
}

// A fence that opens a code block: its info string holds no backtick.
std::optional<Fence> opening(QStringView text, const Line& line)
{
    auto fence = fenceRun(text, line);
    if (fence && text.sliced(fence->after, line.end - fence->after).contains(u'`'))
        return std::nullopt;
    return fence;
}

// A line that closes the block `open` opened: as long a run of backticks or longer, then only
// blanks.
bool closes(QStringView text, const Line& line, const Fence& open)
{
    const auto fence = fenceRun(text, line);
    if (!fence || fence->length < open.length)
        return false;
    return isBlank(text, Line{fence->after, line.end, line.next});
}

} // namespace

namespace MarkdownBlocks {

MarkdownBlock next(QStringView text, qsizetype start)
{
    Line line = lineAt(text, start);
    if (const auto fence = opening(text, line)) {
        // Unclosed, the block runs to the end of the text.
        while (line.complete() && line.next < text.size()) {
            line = lineAt(text, line.next);
            if (closes(text, line, *fence))
                return {start, line.next, true, line.complete(), line.next};
        }
        return {start, text.size(), true, false, text.size()};
    }
    for (bool first = true;; first = false) {
        if (!first && opening(text, line))
            return {start, line.start, false, line.complete(), line.next};
        if (isBlank(text, line) && line.complete())
            return {start, line.next, false, true, line.next};
        if (!line.complete() || line.next >= text.size())
            return {start, line.next, false, false, line.next};
        line = lineAt(text, line.next);
    }
}

} // namespace MarkdownBlocks
