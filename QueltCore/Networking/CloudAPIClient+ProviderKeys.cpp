// Provider key and spend endpoints. Keys travel only in the body of setProviderKey and in the
// answer of revealProviderKeys, never in a path or a query.

#include "CloudAPIClient+Pipeline.h"

using cloud_api_detail::textObject;

QCoro::Task<ProviderKeyStateResponse> CloudAPIClient::providerKeyState(QString userId, CancellationToken token) const
{
    // The user id becomes exactly one percent-encoded path segment, so "a/b" is sent as "a%2Fb";
    // an empty, "." or ".." id makes the call fail with invalidURL before any request leaves.
    return request<ProviderKeyStateResponse>(*this, Path("v1/provider-keys/").id(userId), "GET", {},
                                             std::move(token));
}

QCoro::Task<ProviderKeyRevealResponse> CloudAPIClient::revealProviderKeys(QString userId,
                                                                          CancellationToken token) const
{
    // "/reveal" is added after the encoded id, so no user id can reach this endpoint by itself.
    // The answer holds the keys in clear, which is why the base URL must pass the https or
    // loopback check.
    return request<ProviderKeyRevealResponse>(*this, Path("v1/provider-keys/").id(userId).append("/reveal"), "GET",
                                              {}, std::move(token));
}

QCoro::Task<ProviderKeyMutationResult> CloudAPIClient::setProviderKey(QString userId, QString provider, QString key,
                                                                      CancellationToken token) const
{
    // This is the only call here with a body: the key goes in the JSON body as {"key": key}. As a
    // PUT it leaves at most once, and a dropped connection fails as a transport error.
    return decoded<ProviderKeyMutationResult>(*this, Path("v1/provider-keys/").id(userId).append("/").id(provider),
                                              "PUT", textObject({{"key", key}}), std::move(token));
}

QCoro::Task<ProviderKeyMutationResult> CloudAPIClient::clearProviderKey(QString userId, QString provider,
                                                                        CancellationToken token) const
{
    // The path is the same as setProviderKey's, but this is a DELETE with no body.
    return request<ProviderKeyMutationResult>(
        *this, Path("v1/provider-keys/").id(userId).append("/").id(provider), "DELETE", {}, std::move(token));
}

QCoro::Task<ProviderSpendResponse> CloudAPIClient::providerSpend(QString userId, CancellationToken token) const
{
    // This uses its own "v1/provider-spend/" prefix, so the user id is the last and only id
    // segment.
    return request<ProviderSpendResponse>(*this, Path("v1/provider-spend/").id(userId), "GET", {}, std::move(token));
}
