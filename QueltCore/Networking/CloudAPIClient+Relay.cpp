// Relay and share-link endpoints.

#include "CloudAPIClient+Pipeline.h"

using cloud_api_detail::textObject;

QCoro::Task<RelayRegisterResult> CloudAPIClient::relayRegister(QString sessionId, std::optional<QString> sessionTitle,
                                                               QString deviceName, std::optional<QString> projectName,
                                                               CancellationToken token) const
{
    // The optional title and project go into the record as they are given, and json::toJson turns
    // the record into the request body.
    const RelayRegisterInput body{sessionId, sessionTitle, deviceName, projectName};
    // decoded sends Accept "application/json" and the bearer token when the client has one. As a
    // POST it is never sent again after a dropped connection.
    return decoded<RelayRegisterResult>(*this, Path("v1/relay/register"), "POST", json::toJson(body),
                                        std::move(token));
}

QCoro::Task<RelayDiscoverResponse> CloudAPIClient::relayDiscover(CancellationToken token) const
{
    // This is a bearer-authenticated GET with no query and no body.
    return request<RelayDiscoverResponse>(*this, Path("v1/relay/discover"), "GET", {}, std::move(token));
}

QCoro::Task<RelayAttachResult> CloudAPIClient::relayConnect(QString sessionId, QString deviceId,
                                                            CancellationToken token) const
{
    // This gives the same RelayAttachResult as relayAttach, but it names the session by id and not
    // by a code.
    const RelayConnectInput body{sessionId, deviceId};
    return decoded<RelayAttachResult>(*this, Path("v1/relay/connect"), "POST", json::toJson(body), std::move(token));
}

QCoro::Task<RelayOpenResult> CloudAPIClient::relayOpen(QString sessionId, CancellationToken token) const
{
    const RelayOpenInput body{sessionId};
    // This is a POST with a JSON body, so it leaves at most once.
    return decoded<RelayOpenResult>(*this, Path("v1/relay/open"), "POST", json::toJson(body), std::move(token));
}

QCoro::Task<RelayAttachResult> CloudAPIClient::relayAttach(QString code, QString deviceId,
                                                           CancellationToken token) const
{
    // The code travels in the JSON body, not in the path, so Path does not check or escape it.
    const RelayAttachInput body{code, deviceId};
    return decoded<RelayAttachResult>(*this, Path("v1/relay/attach"), "POST", json::toJson(body), std::move(token));
}

QCoro::Task<RelayPushResult> CloudAPIClient::relayPush(QString relayToken, QString dir, QString body,
                                                       CancellationToken token) const
{
    // The payload is one text field next to its direction inside the JSON input; it is not sent as
    // a raw body.
    const RelayPushInput input{dir, body};
    // relayRequest sends the relay token as "X-Relay-Token" in place of the bearer token. A token
    // with a line break or another control character throws InvalidCredentialError before anything
    // is sent.
    return relayRequest<RelayPushResult>(*this, Path("v1/relay/push"), "POST", std::move(relayToken), {},
                                         json::toJson(input), std::move(token));
}

QCoro::Task<RelayPullResult> CloudAPIClient::relayPull(QString relayToken, qint64 cursor, CancellationToken token) const
{
    // The cursor is sent as decimal text, so cursor 42 gives "?cursor=42". A GET carries no body,
    // hence std::nullopt.
    return relayRequest<RelayPullResult>(*this, Path("v1/relay/pull"), "GET", std::move(relayToken),
                                         {{QStringLiteral("cursor"), QString::number(cursor)}}, std::nullopt,
                                         std::move(token));
}

QCoro::Task<RelayStatusResult> CloudAPIClient::relayStatus(QString relayToken, CancellationToken token) const
{
    // This has no query and no body; only the relay token identifies the caller.
    return relayRequest<RelayStatusResult>(*this, Path("v1/relay/status"), "GET", std::move(relayToken), {},
                                           std::nullopt, std::move(token));
}

QCoro::Task<SessionShare> CloudAPIClient::createSessionShare(QString sessionId, QString role,
                                                             CancellationToken token) const
{
    // The share hangs under the session's sync path, and the role goes in the JSON body.
    return decoded<SessionShare>(*this, Path("v1/sync/sessions/").id(sessionId).append("/share"), "POST",
                                 textObject({{"role", role}}), std::move(token));
}

QCoro::Task<ShareJoinResult> CloudAPIClient::joinShare(QString shareToken, CancellationToken token) const
{
    // The share token goes in the body, so an empty token reaches the cloud instead of being
    // refused as an invalid path segment would be.
    return decoded<ShareJoinResult>(*this, Path("v1/sync/share/join"), "POST", textObject({{"token", shareToken}}),
                                    std::move(token));
}

QCoro::Task<GenericOKResponse> CloudAPIClient::revokeShareMember(QString sessionId, QString memberId,
                                                                 CancellationToken token) const
{
    // Each of the two ids is its own encoded segment, and an invalid one in either place refuses
    // the whole call.
    return request<GenericOKResponse>(
        *this, Path("v1/sync/sessions/").id(sessionId).append("/share/").id(memberId), "DELETE", {},
        std::move(token));
}
