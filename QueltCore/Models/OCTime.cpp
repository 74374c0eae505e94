#include "OCTime.h"

#include <QTimeZone>

#include <cmath>

namespace {

std::optional<QDateTime> dateFromMilliseconds(const std::optional<double>& milliseconds)
{
    if (!milliseconds)
        return std::nullopt;
    // Past about ±285 million years the conversion to a 64-bit count would overflow.
    if (!std::isfinite(*milliseconds) || std::fabs(*milliseconds) > 9.0e18)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(std::llround(*milliseconds), QTimeZone::utc());
}

} // namespace

std::optional<QDateTime> OCTime::createdDate() const
{
    return dateFromMilliseconds(created);
}

std::optional<QDateTime> OCTime::completedDate() const
{
    return dateFromMilliseconds(completed);
}
