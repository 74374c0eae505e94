#include "CloudAuthModels.h"

#include <QTimeZone>
#include <QtNumeric>

namespace {

// 0001-01-01T00:00:00Z: the earliest expiry a token set is given.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QDateTime expiry(const QDateTime& issuedAt, qint64 ttlSeconds)
{
    const QDateTime future = referenceDate::distantFuture();
    if (ttlSeconds == 0)
        return future;
    const QDateTime past = distantPast();
    qint64 ttlMs = 0;
    qint64 expiresMs = 0;
    if (qMulOverflow(ttlSeconds, qint64(1000), &ttlMs) || qAddOverflow(issuedAt.toMSecsSinceEpoch(), ttlMs, &expiresMs))
        return ttlSeconds > 0 ? future : past;
    // Nothing expires later than "never"; keeping within these bounds also keeps the stored
    // token set within the range its date form can hold.
    if (expiresMs > future.toMSecsSinceEpoch())
        return future;
    if (expiresMs < past.toMSecsSinceEpoch())
        return past;
    return QDateTime::fromMSecsSinceEpoch(expiresMs, QTimeZone::utc());
}

} // namespace

CloudTokenSet CloudAuthSession::tokenSet() const
{
    return CloudTokenSet{
        .userID = userId,
        .provider = json::toString(provider),
        .accessToken = accessToken,
        .refreshToken = refreshToken,
        .issuedAt = issuedAt,
        .accessTokenExpiresAt = expiry(issuedAt, accessTokenTtlSeconds),
        .refreshTokenExpiresAt = expiry(issuedAt, refreshTokenTtlSeconds),
    };
}
