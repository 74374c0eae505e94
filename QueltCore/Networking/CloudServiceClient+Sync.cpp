/*
 * Sync, relay and share-link operations. Each opens an authenticated client for the context, makes
 * its request or requests, and returns the answer or only the part callers use. Nothing is kept
 * between calls: each relay connection presents a freshly generated device id.
 */
#include "CloudServiceClient+Operations.h"

#include <QUuid>

namespace cloud_service_operations {

QCoro::Task<> syncToCloud(Deps deps, Context context, std::vector<OCSession> sessions,
                          std::map<QString, std::vector<OCMessage>> messages, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    // Sessions go first, so a message list is sent only once the sessions request has succeeded.
    co_await api.pushSessions(std::move(sessions), token);
    // Each list goes out whole, one request at a time; the first failure stops the rest.
    for (auto& [sessionId, list] : messages) {
        // An empty list makes no request. std::map visits ids in ascending order, so the lists for
        // "a" and then "b" go out in that order.
        if (list.empty())
            continue;
        // Moves out of the map this coroutine owns by value; the caller's map is untouched.
        co_await api.pushMessages(sessionId, std::move(list), token);
    }
}

QCoro::Task<std::vector<OCSession>> pullSyncedSessions(Deps deps, Context context, std::optional<double> since,
                                                       CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    SyncSessionsResponse response = co_await api.pullSessions(since, std::move(token));
    // Only the sessions are handed back; the rest of the response is dropped.
    co_return std::move(response.sessions);
}

QCoro::Task<SyncMessagesResponse> pullSyncedMessages(Deps deps, Context context, QString sessionId, qint64 cursor,
                                                     CancellationToken token)
{
    // Every call asks for pages of 50. Unlike pullSyncedSessions, the response is handed back
    // whole.
    constexpr qint64 pageSize = 50;
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await api.pullMessages(std::move(sessionId), cursor, pageSize, std::move(token));
}

QCoro::Task<std::vector<DiscoveredMac>> discoverMacs(Deps deps, Context context, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    RelayDiscoverResponse response = co_await api.relayDiscover(std::move(token));
    co_return std::move(response.devices);
}

QCoro::Task<RelayRegisterResult> relayRegister(Deps deps, Context context, QString sessionId,
                                               std::optional<QString> sessionTitle, std::optional<QString> projectName,
                                               CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    // The device name sent is always "Mac", whatever the host.
    const QString deviceName = QStringLiteral("Mac");
    co_return co_await api.relayRegister(std::move(sessionId), std::move(sessionTitle), deviceName,
                                         std::move(projectName), std::move(token));
}

QCoro::Task<RelayAttachResult> connectRelay(Deps deps, Context context, QString sessionId, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    // A new device every time: the id is remembered nowhere.
    const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    co_return co_await api.relayConnect(std::move(sessionId), deviceId, std::move(token));
}

QCoro::Task<SessionShare> shareSession(Deps deps, Context context, QString sessionId, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    // Every share link created here carries the viewer role.
    const QString role = QStringLiteral("viewer");
    co_return co_await api.createSessionShare(std::move(sessionId), role, std::move(token));
}

QCoro::Task<ShareJoinResult> joinShare(Deps deps, Context context, QString shareToken, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await api.joinShare(std::move(shareToken), std::move(token));
}

} // namespace cloud_service_operations
