#pragma once

#include <QStringView>

// The blocks of model text that inline Markdown works within: fenced code (from its opening fence
// line through its closing one, shown verbatim) and everything else in paragraphs, each ending with
// the blank line after it or before a fence. Inline syntax never reaches from one block into
// another, so a block, once the text goes on past it, reads the same however the text goes on.
struct MarkdownBlock {
    qsizetype start = 0;
    qsizetype end = 0; // one past its last character (its closing line break included)
    bool code = false;
    // Whether text appended later can no longer change the block: the line that ended it is
    // complete. The last block of a text is usually not.
    bool finished = false;
    // One past the last character read to find the block's end (past its end when a fence line
    // after it ended it).
    qsizetype readTo = 0;
};

namespace MarkdownBlocks {

// The block starting at `start` (a line start, below text.size()).
MarkdownBlock next(QStringView text, qsizetype start);

} // namespace MarkdownBlocks
