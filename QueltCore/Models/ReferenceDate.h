#pragma once

#include "Json.h"

// Dates stored as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the form of items the
// app keeps for itself (the stored cloud token set). Millisecond precision survives a round trip.
struct ReferenceDateCodec {
    static QDateTime decode(const QJsonValue& v, json::Path& path);
    static QJsonValue encode(const QDateTime& date);
};

namespace referenceDate {
// 4001-01-01T00:00:00Z: the "never expires" instant.
QDateTime distantFuture();
} // namespace referenceDate
