// Session sync endpoints.

#include "CloudAPIClient+Pipeline.h"

#include <cmath>

QCoro::Task<SyncCountResponse> CloudAPIClient::pushSessions(std::vector<OCSession> sessions,
                                                            CancellationToken token) const
{
    // The vector is moved into the body record, so the sessions are not copied on their way to
    // JSON.
    const SyncSessionsPush body{std::move(sessions)};
    return decoded<SyncCountResponse>(*this, Path("v1/sync/sessions"), "POST", json::toJson(body), std::move(token));
}

QCoro::Task<SyncSessionsResponse> CloudAPIClient::pullSessions(std::optional<double> since,
                                                               CancellationToken token) const
{
    // With the list left empty, the request URL carries no query at all.
    QList<QueryItem> query;
    // Only the integer part is sent. A value without a 64-bit integer part (NaN, the infinities,
    // anything beyond ±2^63) cannot be converted safely; it is treated like no value at all.
    constexpr double twoTo63 = 9223372036854775808.0;
    // For example, 1712.9 truncates to 1712 and sends "since=1712", and -0.5 truncates to -0,
    // which converts to qint64 0 and sends "since=0".
    if (since && std::isfinite(*since)) {
        const double whole = std::trunc(*since);
        // The bound -2^63 is exact and fits qint64, while 2^63 does not, hence "<". The largest
        // double below 2^63, which is 2^63 - 1024, still converts exactly.
        if (whole >= -twoTo63 && whole < twoTo63)
            query.append({QStringLiteral("since"), QString::number(qint64(whole))});
    }
    return request<SyncSessionsResponse>(*this, Path("v1/sync/sessions"), "GET", std::move(query), std::move(token));
}

QCoro::Task<SyncMessagesCountResponse> CloudAPIClient::pushMessages(QString sessionId, std::vector<OCMessage> messages,
                                                                    CancellationToken token) const
{
    const SyncMessagesPush body{std::move(messages)};
    // The session id is one encoded segment between "sessions/" and "/messages".
    return decoded<SyncMessagesCountResponse>(*this, Path("v1/sync/sessions/").id(sessionId).append("/messages"),
                                              "POST", json::toJson(body), std::move(token));
}

QCoro::Task<SyncMessagesResponse> CloudAPIClient::pullMessages(QString sessionId, qint64 cursor, qint64 limit,
                                                               CancellationToken token) const
{
    // The cursor and limit are sent as they are given, with no range check here; a negative value
    // goes out as text such as "-1".
    QList<QueryItem> query{{QStringLiteral("cursor"), QString::number(cursor)},
                           {QStringLiteral("limit"), QString::number(limit)}};
    // This GET may be sent again by the network layer if its connection drops, unlike the pushes,
    // which leave at most once.
    return request<SyncMessagesResponse>(*this, Path("v1/sync/sessions/").id(sessionId).append("/messages"), "GET",
                                         std::move(query), std::move(token));
}
