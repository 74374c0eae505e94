#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Strict RFC 3339 internet date-time: "2026-05-01T12:30:45Z", "2026-05-01T12:30:45.123+03:00".
// Qt's ISODate parsing accepts much looser forms; the cloud's wire format does not.
namespace rfc3339 {

// Full date with "-", "T", time with ":", optional fractional seconds, "Z" or an offset with ":".
std::optional<QDateTime> parse(QStringView text);

// UTC with exactly three fractional digits and "Z".
QString format(const QDateTime& date);

} // namespace rfc3339
