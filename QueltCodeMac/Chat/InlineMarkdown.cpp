/*
 * Splits model text into blocks with MarkdownBlocks::next: each code block becomes one verbatim
 * code run, and each paragraph gets its own Parser. The Parser scans its paragraph once into
 * Nodes, keeping a stack of delimiter runs that may open or close emphasis and a stack of open
 * brackets. It settles links as each ']' arrives, then pairs the remaining delimiters, and finally
 * flattens the nodes into runs, with appendRun joining neighbours of equal style.
 * InlineMarkdownStream records the blocks that later text can no longer change, so each update
 * parses again only from the first block it cannot keep.
 */
#include "InlineMarkdown.h"
#include "MarkdownBlocks.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

// A small CommonMark inline parser (delimiter runs with the flanking rules, code spans, backslash
// escapes, inline links and autolinks) plus GFM strikethrough, run on each paragraph; the only
// block syntax looked at is what splits the text into paragraphs and fenced code (MarkdownBlocks.h),
// so every character that is not inline syntax comes out as typed. The packaged parsers (md4c, cmark)
// only parse whole documents: they would turn "# h" into a heading and fold line breaks and
// leading spaces, which is why this one is our own.

namespace {

// One piece of a paragraph, in order: literal text, a code span, a delimiter run or a bracket.
// Matched emphasis pairs stamp their styles onto every node between them.
struct Node {
    QString text;
    QChar delimiter; // '*', '_' or '~' for a delimiter run, else null
    int count = 0;   // characters of the run not yet used as emphasis
    // The run's length as typed, which the rule of three needs after count has shrunk.
    int originalCount = 0;
    // Set from the flanking rules; a run with neither flag never enters the delimiter stack.
    bool canOpen = false;
    bool canClose = false;
    int emphasis = 0;
    int strong = 0;
    bool strikethrough = false;
    bool code = false;
    // Set on each node after a link's '[' node once the link closes; empty for plain text.
    QString link;
};

// Only these characters can be backslash-escaped, both in text and in link destinations.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

// The flanking rules use this wider set, so Unicode punctuation and symbols count alongside ASCII.
bool isPunctuation(QChar c) { return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol(); }

// Appends `run`, joined to the last run when they look the same; empty runs are dropped.
void appendRun(std::vector<InlineRun>& runs, InlineRun run)
{
    if (run.text.isEmpty())
        return;
    if (!runs.empty() && runs.back().looksLike(run))
        runs.back().text += run.text;
    else
        runs.push_back(std::move(run));
}

// An open '[' waiting for its ']'. Once any link closes, every bracket still open is made
// inactive, so links never nest.
struct Bracket {
    int node;
    std::size_t delimiterBottom; // size of the delimiter stack when the bracket opened
    bool active = true;
};

// m_text is a reference, so the text must outlive the parser; it is used for one paragraph through
// one run().
class Parser {
public:
    explicit Parser(const QString& text) : m_text(text) {}

    // Literal characters collect in m_pending and become a single node at the next flush, so node
    // boundaries fall only where syntax begins.
    std::vector<InlineRun> run()
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_text.at(i);
            // The backslash is dropped and the character kept literal, so "\*" never becomes a
            // delimiter; a backslash before anything else stays as typed.
            if (c == u'\\' && i + 1 < n && isAsciiPunctuation(m_text.at(i + 1))) {
                m_pending += m_text.at(i + 1);
                i += 2;
            } else if (c == u'`') {
                i = codeSpan(i);
            } else if (c == u'*' || c == u'_' || c == u'~') {
                i = delimiterRun(i);
            } else if (c == u'<') {
                i = autolink(i);
            } else if (c == u'[') {
                flush();
                // The '[' is a node of its own so that closeBracket can blank it when a link
                // forms; otherwise it prints as typed.
                m_nodes.push_back(Node{QStringLiteral("[")});
                m_brackets.push_back(Bracket{int(m_nodes.size()) - 1, m_stack.size()});
                ++i;
            } else if (c == u']') {
                i = closeBracket(i);
            } else {
                m_pending += c;
                ++i;
            }
        }
        flush();
        // Delimiters still on the stack after every link has closed are paired across the whole
        // paragraph.
        processEmphasis(0);
        return runs();
    }

private:
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_nodes.push_back(Node{m_pending});
        m_pending.clear();
    }

    qsizetype runLength(qsizetype at, QChar c) const
    {
        qsizetype end = at;
        while (end < m_text.size() && m_text.at(end) == c)
            ++end;
        return end - at;
    }

    // A run of L backticks is closed by the next run of exactly L; longer or shorter runs are
    // skipped whole. For example, "``a`b``" gives the code "a`b". Without a closer, the run stays
    // literal and scanning resumes right after it.
    qsizetype codeSpan(qsizetype at)
    {
        const qsizetype length = runLength(at, u'`');
        const qsizetype contentStart = at + length;
        // m_noCloser holds lengths already found to have no closer later on, so repeated unmatched
        // runs do not rescan the rest of the text.
        if (!m_noCloser.contains(length)) {
            qsizetype search = contentStart;
            while (search < m_text.size()) {
                const qsizetype next = m_text.indexOf(u'`', search);
                if (next < 0)
                    break;
                const qsizetype closeLength = runLength(next, u'`');
                if (closeLength == length) {
                    QString content = m_text.mid(contentStart, next - contentStart);
                    const bool allSpaces = std::all_of(content.cbegin(), content.cend(), [](QChar ch) { return ch == u' '; });
                    // One space is stripped from each end when both ends have one and the content
                    // is not all spaces: "` a `" gives "a", while "`  `" keeps its two spaces.
                    if (content.size() >= 2 && !allSpaces && content.front() == u' ' && content.back() == u' ')
                        content = content.mid(1, content.size() - 2);
                    flush();
                    Node node{content};
                    node.code = true;
                    m_nodes.push_back(node);
                    return next + closeLength;
                }
                search = next + closeLength;
            }
            // Every later run of this length lies in the part just searched.
            m_noCloser.insert(length);
        }
        m_pending += m_text.mid(at, length);
        return contentStart;
    }

    qsizetype delimiterRun(qsizetype at)
    {
        const QChar c = m_text.at(at);
        const qsizetype length = runLength(at, c);
        const qsizetype end = at + length;
        // Three or more tildes never mean strikethrough; they stay literal and stay off the stack.
        if (c == u'~' && length > 2) {
            m_pending += m_text.mid(at, length);
            return end;
        }
        // The start and end of the paragraph count as whitespace for flanking.
        const QChar before = at > 0 ? m_text.at(at - 1) : QChar(u' ');
        const QChar after = end < m_text.size() ? m_text.at(end) : QChar(u' ');
        const bool beforeSpace = before.isSpace();
        const bool afterSpace = after.isSpace();
        const bool beforePunct = isPunctuation(before);
        const bool afterPunct = isPunctuation(after);
        // In "a*b" the run is both left- and right-flanking; in " *b" it is left-flanking only.
        const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        Node node{m_text.mid(at, length), c, int(length), int(length)};
        // Underscore is stricter, so "snake_case" has letters on both sides, both flanking flags
        // true, and neither canOpen nor canClose.
        if (c == u'_') {
            node.canOpen = leftFlanking && (!rightFlanking || beforePunct);
            node.canClose = rightFlanking && (!leftFlanking || afterPunct);
        } else {
            node.canOpen = leftFlanking;
            node.canClose = rightFlanking;
        }
        flush();
        m_nodes.push_back(node);
        if (node.canOpen || node.canClose)
            m_stack.push_back(int(m_nodes.size()) - 1);
        return end;
    }

    qsizetype autolink(qsizetype at)
    {
        static const QRegularExpression uri(QStringLiteral("<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\s<>\\x00-\\x1f]*)>"));
        static const QRegularExpression email(QStringLiteral(
            "<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?"
            "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?)*)>"));
        // Neither form holds a space, a control character or another '<', and both end at the first
        // '>': matching on that stretch alone finds the same links, and keeps a text full of '<'
        // linear (a match checks the UTF-16 of its whole subject first).
        qsizetype end = at + 1;
        while (end < m_text.size()) {
            const char16_t ch = m_text.at(end).unicode();
            if (ch == u'>') {
                ++end;
                break;
            }
            if (ch == u'<' || ch == u' ' || ch < 0x20)
                break;
            ++end;
        }
        const QStringView candidate = QStringView(m_text).sliced(at, end - at);
        // Most '<' in model text (code, comparisons) start neither: no regular expression for them.
        if (!candidate.endsWith(u'>') || (!candidate.contains(u':') && !candidate.contains(u'@'))) {
            m_pending += u'<';
            return at + 1;
        }
        // The match must start at the '<'; since candidate stops at its first '>', a match spans
        // the whole stretch from '<' to '>'.
        const auto options = QRegularExpression::AnchorAtOffsetMatchOption;
        QString label;
        QString href;
        qsizetype matchedLength = 0;
        // The URI form is tried first; its label and href are the same text.
        if (auto m = uri.match(candidate, 0, QRegularExpression::NormalMatch, options); m.hasMatch()) {
            label = href = m.captured(1);
            matchedLength = m.capturedLength();
        } else if (auto e = email.match(candidate, 0, QRegularExpression::NormalMatch, options); e.hasMatch()) {
            label = e.captured(1);
            // The email form keeps the bare address as its label and prefixes "mailto:" only in
            // the href.
            href = QStringLiteral("mailto:") + label;
            matchedLength = e.capturedLength();
        }
        // A match whose href may not open, such as one with an unsupported scheme, falls back to a
        // literal '<', and the rest is scanned again as ordinary text.
        if (matchedLength == 0 || !InlineMarkdown::isOpenableLink(href)) {
            m_pending += u'<';
            return at + 1;
        }
        flush();
        Node node{label};
        node.link = href;
        m_nodes.push_back(node);
        return at + matchedLength;
    }

    // `[label](destination "title")` after the label's closing bracket at `at`; -1 when it is not.
    qsizetype inlineLinkEnd(qsizetype at, QString& destination) const
    {
        // A destination and title longer than any real one are not looked for, which keeps a text
        // full of "[a](" linear.
        constexpr qsizetype maxLinkTail = 4096;
        const qsizetype n = std::min(m_text.size(), at + maxLinkTail);
        qsizetype q = at + 1;
        // Only inline links: '(' must follow ']' directly, so "[a] (b)" is no link.
        if (q >= n || m_text.at(q) != u'(')
            return -1;
        ++q;
        auto skipSpace = [&] {
            while (q < n && m_text.at(q).isSpace())
                ++q;
        };
        skipSpace();
        QString dest;
        // An angle-bracket destination may hold spaces but no '<' or line break; escapes drop
        // their backslash.
        if (q < n && m_text.at(q) == u'<') {
            ++q;
            while (q < n && m_text.at(q) != u'>') {
                const QChar ch = m_text.at(q);
                if (ch == u'<' || ch == u'\n' || ch == u'\r')
                    return -1;
                if (ch == u'\\' && q + 1 < n && isAsciiPunctuation(m_text.at(q + 1)))
                    ++q;
                dest += m_text.at(q++);
            }
            if (q >= n)
                return -1;
            ++q;
        } else {
            // A bare destination ends at whitespace, a control character or an unbalanced ')'.
            // Parentheses inside must balance, so "a(b)c" is one destination, while "a(b" ends
            // with depth 1 and fails.
            int depth = 0;
            while (q < n) {
                const QChar ch = m_text.at(q);
                if (ch.isSpace() || ch.unicode() < 0x20)
                    break;
                if (ch == u'\\' && q + 1 < n && isAsciiPunctuation(m_text.at(q + 1))) {
                    dest += m_text.at(q + 1);
                    q += 2;
                    continue;
                }
                if (ch == u'(')
                    ++depth;
                if (ch == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                dest += ch;
                ++q;
            }
            if (depth != 0)
                return -1;
        }
        const qsizetype beforeTitle = q;
        skipSpace();
        // A title needs whitespace before it and opens with '"', '\'' or '('. It is only skipped,
        // because runs carry no title.
        if (q < n && q > beforeTitle && (m_text.at(q) == u'"' || m_text.at(q) == u'\'' || m_text.at(q) == u'(')) {
            const QChar close = m_text.at(q) == u'(' ? QChar(u')') : m_text.at(q);
            ++q;
            while (q < n && m_text.at(q) != close) {
                if (m_text.at(q) == u'\\' && q + 1 < n)
                    ++q;
                ++q;
            }
            if (q >= n)
                return -1;
            ++q;
            skipSpace();
        }
        if (q >= n || m_text.at(q) != u')')
            return -1;
        // destination is written only on success, so a failed attempt leaves the caller's string
        // empty.
        destination = dest;
        return q + 1;
    }

    qsizetype closeBracket(qsizetype at)
    {
        // A ']' with no open '[' is literal.
        if (m_brackets.empty()) {
            m_pending += u']';
            return at + 1;
        }
        const Bracket opener = m_brackets.back();
        m_brackets.pop_back();
        QString destination;
        // An inactive opener is still popped, but its ']' stays literal.
        const qsizetype end = opener.active ? inlineLinkEnd(at, destination) : -1;
        if (end < 0) {
            m_pending += u']';
            return at + 1;
        }
        flush();
        // Emphasis inside the label is settled first; its leftover runs stay literal.
        processEmphasis(opener.node);
        // Delimiters inside the label are now used or leftover; cutting the stack back to its size
        // at '[' keeps them from pairing with delimiters outside the link.
        m_stack.resize(std::min(m_stack.size(), opener.delimiterBottom));
        // The '[' prints as nothing, and the ']' and the destination were never added, so only the
        // label's text remains.
        m_nodes[std::size_t(opener.node)].text.clear();
        // The label nodes get the destination only when it may open; otherwise the label reads as
        // plain text.
        if (InlineMarkdown::isOpenableLink(destination))
            for (std::size_t k = std::size_t(opener.node) + 1; k < m_nodes.size(); ++k)
                m_nodes[k].link = destination;
        // No links inside links.
        for (auto& bracket : m_brackets)
            bracket.active = false;
        return end;
    }

    // Walks the stack from bottomNode upward; each closer looks back for the nearest compatible
    // opener at or above the recorded lower bound.
    void processEmphasis(int bottomNode)
    {
        // For each key (delimiter, length mod 3, canOpen), this records where a failed search
        // stopped, so later closers of the same kind do not search that stretch again.
        std::map<std::tuple<char16_t, int, bool>, int> openersBottom;
        std::size_t pos = 0;
        while (pos < m_stack.size() && m_stack[pos] < bottomNode)
            ++pos;
        while (pos < m_stack.size()) {
            Node& closer = m_nodes[std::size_t(m_stack[pos])];
            if (!closer.canClose) {
                ++pos;
                continue;
            }
            const auto key = std::tuple{closer.delimiter.unicode(), closer.originalCount % 3, closer.canOpen};
            int lowest = bottomNode;
            if (auto it = openersBottom.find(key); it != openersBottom.end())
                lowest = std::max(lowest, it->second);
            std::ptrdiff_t found = -1;
            for (std::ptrdiff_t j = std::ptrdiff_t(pos) - 1; j >= 0 && m_stack[std::size_t(j)] >= lowest; --j) {
                const Node& opener = m_nodes[std::size_t(m_stack[std::size_t(j)])];
                if (opener.delimiter != closer.delimiter || !opener.canOpen)
                    continue;
                // Strikethrough pairs only runs of equal length, so in "~a~~" nothing matches.
                if (closer.delimiter == u'~') {
                    if (opener.count != closer.count)
                        continue;
                } else if ((opener.canClose || closer.canOpen) && (opener.originalCount + closer.originalCount) % 3 == 0
                           && !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0)) {
                    // Rule of three: in "*foo**bar*" the "**" can both open and close, and 1 + 2
                    // is a multiple of 3, so it does not close the first '*'.
                    continue;
                }
                found = j;
                break;
            }
            // With no opener found, the bound is recorded. A closer that cannot open leaves the
            // stack for good; one that can stays as a possible opener for later closers.
            if (found < 0) {
                openersBottom[key] = m_stack[pos];
                if (!closer.canOpen)
                    m_stack.erase(m_stack.begin() + std::ptrdiff_t(pos));
                else
                    ++pos;
                continue;
            }
            const int openerIndex = m_stack[std::size_t(found)];
            const int closerIndex = m_stack[pos];
            Node& opener = m_nodes[std::size_t(openerIndex)];
            const bool tilde = closer.delimiter == u'~';
            // A tilde pair uses its whole run. Otherwise two characters make strong emphasis when
            // both sides still have two, else one makes emphasis. For example, "***a***" uses 2
            // and then 1, so "a" is both strong and emphasized.
            const int use = tilde ? closer.count : (closer.count >= 2 && opener.count >= 2 ? 2 : 1);
            // Inner delimiter nodes are stamped too, so their leftover characters print in the
            // pair's style.
            for (int k = openerIndex + 1; k < closerIndex; ++k) {
                Node& inner = m_nodes[std::size_t(k)];
                if (tilde)
                    inner.strikethrough = true;
                else if (use == 2)
                    ++inner.strong;
                else
                    ++inner.emphasis;
            }
            opener.count -= use;
            closer.count -= use;
            // Delimiters between the pair can no longer match across it, so they leave the stack.
            m_stack.erase(m_stack.begin() + found + 1, m_stack.begin() + std::ptrdiff_t(pos));
            // pos now points back at the closer, which is tried again on the next pass if it has
            // characters left.
            pos = std::size_t(found) + 1;
            if (opener.count == 0) {
                m_stack.erase(m_stack.begin() + found);
                --pos;
            }
            if (closer.count == 0)
                m_stack.erase(m_stack.begin() + std::ptrdiff_t(pos));
        }
    }

    std::vector<InlineRun> runs() const
    {
        std::vector<InlineRun> out;
        for (const Node& node : m_nodes) {
            // Delimiter nodes print only their unused characters: in "**a*" one '*' stays literal
            // and "a" is emphasized.
            const QString text = node.delimiter.isNull() ? node.text : QString(node.count, node.delimiter);
            appendRun(out, InlineRun{text, node.emphasis, node.strong, node.code, node.strikethrough, node.link});
        }
        return out;
    }

    const QString& m_text;
    QString m_pending;
    std::vector<Node> m_nodes;
    std::vector<int> m_stack;
    std::vector<Bracket> m_brackets;
    // Backtick-run lengths known to have no closing run later in the text.
    std::set<qsizetype> m_noCloser;
};

// The runs of one block, added to `runs`; a block's first run is never joined to the one before.
void appendBlock(std::vector<InlineRun>& runs, const QString& text, const MarkdownBlock& block)
{
    // A code block becomes a single code run with no other style, verbatim, fences included.
    const QString content = text.sliced(block.start, block.end - block.start);
    if (block.code) {
        runs.push_back(InlineRun{content, 0, 0, true});
        return;
    }
    // A fresh Parser per paragraph keeps delimiters, brackets and code spans from reaching across
    // blocks.
    std::vector<InlineRun> paragraph = Parser(content).run();
    std::move(paragraph.begin(), paragraph.end(), std::back_inserter(runs));
}

} // namespace

namespace InlineMarkdown {

// Unlike the stream, runs of neighbouring blocks with the same style are joined here through
// appendRun.
std::vector<InlineRun> parse(const QString& text)
{
    std::vector<InlineRun> runs;
    for (qsizetype start = 0; start < text.size();) {
        const MarkdownBlock block = MarkdownBlocks::next(text, start);
        std::vector<InlineRun> blockRuns;
        appendBlock(blockRuns, text, block);
        for (InlineRun& run : blockRuns)
            appendRun(runs, std::move(run));
        // next always returns an end past start, so the loop advances.
        start = block.end;
    }
    return runs;
}

bool isOpenableLink(const QString& href)
{
    // StrictMode rejects malformed input instead of repairing it, so an invalid href never opens.
    const QUrl url(href, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) && !url.host().isEmpty();
}

} // namespace InlineMarkdown

// Finds the prefix the new text shares with the previous one; a finished block whose reading
// stayed inside that prefix reads the same, so its runs are kept.
const std::vector<InlineRun>& InlineMarkdownStream::update(const QString& text)
{
    qsizetype same = 0;
    if (text.startsWith(m_text)) {
        same = m_text.size();
    } else {
        const qsizetype shorter = std::min(text.size(), m_text.size());
        while (same < shorter && text.at(same) == m_text.at(same))
            ++same;
    }
    // This drops every block that read past the first differing character. Old "a\n\nb" against
    // new "a\n\nc" share 3 characters; the first block has readTo 3, which is not above 3, so it
    // is kept and parsing resumes at 3.
    while (!m_finished.empty() && m_finished.back().readTo > same)
        m_finished.pop_back();
    qsizetype start = m_finished.empty() ? 0 : m_finished.back().end;
    m_keptRuns = m_finished.empty() ? 0 : m_finished.back().runEnd;
    m_parsedFrom = start;
    m_runs.resize(m_keptRuns);
    // settled turns false at the first unfinished block and stays false; later blocks are parsed
    // but not recorded, because where they start depends on that block.
    bool settled = true;
    while (start < text.size()) {
        const MarkdownBlock block = MarkdownBlocks::next(text, start);
        appendBlock(m_runs, text, block);
        settled = settled && block.finished;
        if (settled)
            m_finished.push_back({block.end, block.readTo, m_runs.size()});
        start = block.end;
    }
    // The text is saved for the next update's prefix comparison.
    m_text = text;
    return m_runs;
}
