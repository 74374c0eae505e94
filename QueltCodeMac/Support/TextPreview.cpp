#include "TextPreview.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

// The UTF-16 length of the first `limit` grapheme clusters of `text`; -1 when the text has no more
// than `limit` of them (it fits whole).
qsizetype prefixOfGraphemes(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    for (;;) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return -1;
        if (count == limit)
            return end;
        ++count;
        end = next;
    }
}

} // namespace

TextPreview TextPreview::make(const QString& text, int maxLines, int maxCharacters)
{
    maxLines = std::max(maxLines, 0);
    maxCharacters = std::max(maxCharacters, 0);

    const QStringList lines = splitLines(text);
    const QString joined = lines.mid(0, maxLines).join(QLatin1Char('\n'));
    const qsizetype joinedCut = prefixOfGraphemes(joined, maxCharacters);

    if (lines.size() <= maxLines && joinedCut < 0 && prefixOfGraphemes(text, maxCharacters) < 0)
        return TextPreview{text, false};

    const QString cut = joinedCut < 0 ? joined : joined.left(joinedCut);
    // QString::trimmed removes exactly Unicode white space and the newline set at both ends.
    return TextPreview{cut.trimmed(), true};
}
