#include "DisplayText.h"

#include <QTextBoundaryFinder>

namespace {

bool isTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Separator_Space || u == u'\t' || (u >= 0x0A && u <= 0x0D) || u == 0x85
        || u == 0x2028 || u == 0x2029;
}

} // namespace

namespace displayText {

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString result = trimmed(*text);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QString strippingAnsiSequences(const QString& text)
{
    constexpr char16_t escape = 0x1B;
    if (!text.contains(QChar(escape)))
        return text;

    // Walked by user-perceived character so a "[" carrying a combining mark is not a "[" and a
    // final letter takes its marks with it.
    QString result;
    result.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    auto next = [&]() -> QStringView {
        if (start >= text.size())
            return {};
        finder.setPosition(start);
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        QStringView character = QStringView(text).mid(start, end - start);
        start = end;
        return character;
    };

    while (start < text.size()) {
        const QStringView character = next();
        if (character.size() == 1 && character.at(0) == QChar(escape)) {
            const qsizetype afterEscape = start;
            const QStringView following = next();
            if (following == u"[") {
                // Drop everything up to and including the final character of the sequence.
                while (start < text.size()) {
                    const QStringView inner = next();
                    const char32_t scalar = inner.at(0).isHighSurrogate() && inner.size() > 1
                        ? QChar::surrogateToUcs4(inner.at(0), inner.at(1))
                        : inner.at(0).unicode();
                    if (scalar >= 0x40 && scalar <= 0x7E)
                        break;
                }
                continue;
            }
            result += character;
            start = afterEscape;
            continue;
        }
        result += character;
    }
    return result;
}

qsizetype characterCount(const QString& text)
{
    // Below U+0300 no character joins its neighbour except LF after CR, so a text made only of
    // those (code, most English) is counted without the grapheme analysis, which costs far more on a
    // long streamed answer that is counted again at every delta.
    qsizetype joined = 0;
    bool simple = true;
    const QChar* units = text.constData();
    for (qsizetype i = 0, size = text.size(); i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (unit >= 0x0300) {
            simple = false;
            break;
        }
        if (unit == u'\n' && i > 0 && units[i - 1] == u'\r')
            ++joined;
    }
    if (simple)
        return text.size() - joined;

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString characterPrefix(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace displayText
