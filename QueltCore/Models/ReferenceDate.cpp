/*
 * Converts dates to and from seconds since 2001-01-01 UTC, rounding to whole milliseconds when
 * decoding.
 */
#include "ReferenceDate.h"

#include <QTimeZone>

#include <cmath>

namespace {
constexpr qint64 referenceEpochMs = 978'307'200'000; // 2001-01-01T00:00:00Z
}

QDateTime ReferenceDateCodec::decode(const QJsonValue& v, json::Path& path)
{
    if (!v.isDouble())
        json::failType(path, "a number of seconds");
    const double seconds = v.toDouble();
    // Beyond about ±285 million years the millisecond count would overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12)
        json::fail(path, QStringLiteral("date out of range"));
    // Example: 86400.5 seconds gives 86400500 ms past the reference instant, 2001-01-02
    // 00:00:00.500 UTC.
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + std::llround(seconds * 1000.0), QTimeZone::utc());
}

QJsonValue ReferenceDateCodec::encode(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

QDateTime referenceDate::distantFuture()
{
    // Built in UTC so the instant does not depend on the local time zone.
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), QTimeZone::utc());
}
