/*
 * Makes identifier sources: random QUuids, or a shared counter whose value fills the last eight
 * bytes big-endian, so the first identifier ends in 01.
 */
#include "UuidSource.h"

#include <memory>

UuidSource UuidSource::live()
{
    return UuidSource{[] { return QUuid::createUuid(); }};
}

UuidSource UuidSource::counting()
{
    auto count = std::make_shared<quint64>(0);
    return UuidSource{[count] {
        const quint64 n = ++*count;
        return QUuid(0, 0, 0, uchar(n >> 56), uchar(n >> 48), uchar(n >> 40), uchar(n >> 32), uchar(n >> 24),
                     uchar(n >> 16), uchar(n >> 8), uchar(n));
    }};
}
