/*
 * Parses and formats strict RFC 3339 timestamps by checking characters at fixed positions, then
 * validating ranges and converting to UTC. parse reads the fixed 19-character date-time prefix, an
 * optional fraction, and then a zone designator that must end the text. format writes the UTC form
 * with three fractional digits, which parse accepts back.
 */
#include "Rfc3339.h"

#include <QTimeZone>

namespace rfc3339 {
namespace {

// Reads exactly count ASCII digits starting at from; out is left unchanged on failure, so callers
// must check the result.
bool digits(QStringView text, qsizetype from, qsizetype count, int& out)
{
    if (from + count > text.size())
        return false;
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    out = value;
    return true;
}

bool at(QStringView text, qsizetype index, char c)
{
    // An index past the end counts as a mismatch, so a short text fails instead of reading out of
    // bounds.
    return index < text.size() && text[index] == QLatin1Char(c);
}

} // namespace

std::optional<QDateTime> parse(QStringView text)
{
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || !at(text, 4, '-') || !digits(text, 5, 2, month) || !at(text, 7, '-')
        || !digits(text, 8, 2, day) || !at(text, 10, 'T') || !digits(text, 11, 2, hour) || !at(text, 13, ':')
        || !digits(text, 14, 2, minute) || !at(text, 16, ':') || !digits(text, 17, 2, second))
        return std::nullopt;

    qsizetype pos = 19;
    int millis = 0;
    if (at(text, pos, '.')) {
        ++pos;
        const qsizetype start = pos;
        // Only ASCII digits extend the run; a non-ASCII digit stops it, and the zone check that
        // follows then fails.
        while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128)
            ++pos;
        const qsizetype count = pos - start;
        if (count == 0)
            return std::nullopt;
        // Keep milliseconds; finer digits are dropped (truncation, as the platform formatter does).
        int value = 0;
        // Pads or truncates to three digits: ".5" gives 500 and ".123456" gives 123.
        for (qsizetype i = 0; i < 3; ++i)
            value = value * 10 + (i < count ? text[start + i].unicode() - '0' : 0);
        millis = value;
    }

    int offsetSeconds = 0;
    if (at(text, pos, 'Z')) {
        ++pos;
    } else if (at(text, pos, '+') || at(text, pos, '-')) {
        const int sign = at(text, pos, '-') ? -1 : 1;
        int offHours, offMinutes;
        if (!digits(text, pos + 1, 2, offHours) || !at(text, pos + 3, ':') || !digits(text, pos + 4, 2, offMinutes))
            return std::nullopt;
        if (offHours > 23 || offMinutes > 59)
            return std::nullopt;
        // Example: "-05:30" gives -(5*3600 + 30*60) = -19800 seconds.
        offsetSeconds = sign * (offHours * 3600 + offMinutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    // Ranges are checked only after the syntax, so a second of 60 is rejected here.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QDateTime result(date, QTime(hour, minute, second, millis), QTimeZone(offsetSeconds));
    if (!result.isValid())
        return std::nullopt;
    // An offset can carry the instant past either end of the four-digit years, where format() could
    // no longer write a text that parses back.
    result = result.toUTC();
    if (result.date().year() < 1 || result.date().year() > 9999)
        return std::nullopt;
    return result;
}

QString format(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace rfc3339
