#pragma once

// The decoding variants of the cloud request pipeline, shared by the operation sources only.

#include "Networking/CloudAPIClient.h"

#include "Models/Json.h"

#include <QJsonObject>

template <class T>
QCoro::Task<T> CloudAPIClient::request(CloudAPIClient self, Path path, QByteArray method, QList<QueryItem> query,
                                       CancellationToken token)
{
    const RawResponse response = co_await rawRequest(std::move(self), std::move(path), std::move(method),
                                                     std::move(query), QByteArrayLiteral("application/json"),
                                                     std::nullopt, std::move(token));
    co_return json::decode<T>(response.data);
}

template <class T>
QCoro::Task<T> CloudAPIClient::relayRequest(CloudAPIClient self, Path path, QByteArray method, QString relayToken,
                                            QList<QueryItem> query, std::optional<QJsonValue> body,
                                            CancellationToken token)
{
    std::optional<QByteArray> bytes;
    std::optional<QByteArray> contentType;
    if (body) {
        bytes = json::serialize(*body);
        contentType = QByteArrayLiteral("application/json");
    }
    // Named, not braced in the call: GCC 12 destroys a braced temporary argument of a co_await
    // expression twice.
    Credentials credentials{QByteArrayLiteral("application/json"), false, std::move(relayToken)};
    const RawResponse response = co_await send(std::move(self), std::move(path), std::move(method), std::move(query),
                                               std::move(credentials), std::move(contentType), std::move(bytes),
                                               std::move(token));
    co_return json::decode<T>(response.data);
}

template <class T>
QCoro::Task<T> CloudAPIClient::decoded(CloudAPIClient self, Path path, QByteArray method,
                                       std::optional<QJsonValue> body, CancellationToken token)
{
    const RawResponse response = co_await rawRequest(std::move(self), std::move(path), std::move(method), QList<QueryItem>(),
                                                     QByteArrayLiteral("application/json"), std::move(body),
                                                     std::move(token));
    co_return json::decode<T>(response.data);
}

namespace cloud_api_detail {

// A flat request body of text members, built per call; absent members are left out, never null.
inline QJsonObject textObject(std::initializer_list<std::pair<const char*, std::optional<QString>>> members)
{
    QJsonObject object;
    for (const auto& [key, value] : members)
        if (value)
            object.insert(QLatin1StringView(key), *value);
    return object;
}

// One member of an envelope answer, once the answer has arrived and decoded.
template <class Envelope, class Member>
QCoro::Task<Member> memberOf(QCoro::Task<Envelope> pending, Member Envelope::*member)
{
    Envelope envelope = co_await std::move(pending);
    co_return std::move(envelope.*member);
}

// The answer of a deletion.
struct DeletionResponse {
    bool deleted = false;

    static auto jsonFields() { return FieldSet{json::field("deleted", &DeletionResponse::deleted)}; }
};

} // namespace cloud_api_detail

QUELT_JSON_EXTERN_RECORD(cloud_api_detail::DeletionResponse);
