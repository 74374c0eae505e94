#include "CloudAPIClient+Pipeline.h"

#include "Models/Cloud/CloudURLPolicy.h"
#include "Networking/NetworkSession.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>

CloudAPIClient::TransportError::TransportError(QNetworkReply::NetworkError code, QString message)
    : m_code(code), m_message(std::move(message)), m_what(m_message.toUtf8())
{
}

CloudAPIClient::CloudAPIClient(QUrl baseURL, std::optional<QString> accessToken, QNetworkAccessManager* session)
    : m_baseURL(std::move(baseURL)), m_accessToken(std::move(accessToken)), m_session(session)
{
}

CloudAPIClient CloudAPIClient::withIdleTimeout(int ms) const
{
    CloudAPIClient copy = *this;
    copy.m_idleTimeoutMs = ms;
    return copy;
}

CloudAPIClient::Path& CloudAPIClient::Path::append(const char* literal)
{
    const QString piece = QString::fromLatin1(literal);
    m_text += piece;
    m_encoded += piece;
    return *this;
}

CloudAPIClient::Path& CloudAPIClient::Path::id(const QString& id)
{
    m_text += id;
    // Dot segments would be resolved away by the server or a proxy; an empty id would merge two
    // segments. None of them names a record, so the request is refused before anything is sent.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        m_valid = false;
    // Everything outside the unreserved characters is escaped, "/", "?", "#" and "%" included.
    m_encoded += QString::fromLatin1(QUrl::toPercentEncoding(id));
    return *this;
}

namespace {

// The base URL's own path, then exactly one "/", then the request path. Only https bases form a
// request URL, and http ones on this machine: the token, passwords and revealed keys must not cross
// a network in clear, and another scheme would read or write local resources instead.
std::optional<QUrl> joinedURL(const QUrl& base, const QString& encodedPath, const QList<CloudAPIClient::QueryItem>& query)
{
    if (!cloud_url::isSecureForCredentials(base))
        return std::nullopt;
    QUrl url = base;
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += encodedPath;
    url.setPath(path, QUrl::TolerantMode);
    url.setFragment(QString());
    if (query.isEmpty()) {
        url.setQuery(QString());
    } else {
        QStringList pairs;
        for (const auto& item : query)
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(item.name) + '=' + QUrl::toPercentEncoding(item.value));
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::TolerantMode);
    }
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// A header value may hold any text but control characters other than the tab; a line break would
// let the value end its header and start others.
bool isSafeHeaderValue(const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7F)
            return false;
    }
    return true;
}

QByteArray headerValue(const QString& value)
{
    if (!isSafeHeaderValue(value))
        throw CloudAPIClient::InvalidCredentialError();
    // A null QByteArray would remove the header; an empty value is still sent, empty.
    QByteArray bytes = value.toUtf8();
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

// The idle time-out aborts the reply the same way cancellation would; our own cancellation has
// already thrown in awaitResponse, so an abort seen here is the time-out.
CloudAPIClient::TransportError transportError(QNetworkReply::NetworkError code, const QString& message)
{
    if (code == QNetworkReply::OperationCanceledError || code == QNetworkReply::TimeoutError)
        return CloudAPIClient::TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    // Qt would have sent the request again on a new connection; it leaves at most once.
    if (code == QNetworkReply::ContentReSendError)
        return CloudAPIClient::TransportError(
            QNetworkReply::RemoteHostClosedError,
            QStringLiteral("The connection closed before the cloud answered; the request was not sent again."));
    return CloudAPIClient::TransportError(code, message);
}

// The whole body as UTF-8; a body that is not valid UTF-8 gives the empty text.
QString strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace

QCoro::Task<CloudAPIClient::RawResponse> CloudAPIClient::send(CloudAPIClient self, Path path, QByteArray method,
                                                              QList<QueryItem> query, Credentials credentials,
                                                              std::optional<QByteArray> contentType,
                                                              std::optional<QByteArray> body, CancellationToken token)
{
    if (!path.isValid())
        throw CloudAPIError::invalidURL(path.text());
    const std::optional<QUrl> url = joinedURL(self.m_baseURL, path.encoded(), query);
    if (!url)
        throw CloudAPIError::invalidURL(path.text());
    token.throwIfCancelled();

    QNetworkRequest request(*url);
    request.setTransferTimeout(self.m_idleTimeoutMs);
    // Qt would re-send Authorization and X-Relay-Token to wherever a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Accept", credentials.accept);
    if (credentials.relayToken)
        request.setRawHeader("X-Relay-Token", headerValue(*credentials.relayToken));
    else if (credentials.bearer && self.m_accessToken)
        request.setRawHeader("Authorization", "Bearer " + headerValue(*self.m_accessToken));
    if (contentType)
        request.setRawHeader("Content-Type", *contentType);

    QNetworkAccessManager& session = self.m_session ? *self.m_session : sharedNetworkManager();
    // Only a GET may be sent again when a connection drops: the others change something.
    QNetworkReply* reply = method == "GET" ? session.sendCustomRequest(request, method)
                                           : sendAtMostOnce(session, request, method, body.value_or(QByteArray()));
    const HttpResponse response = co_await awaitResponse(reply, token);

    if (response.status == 0) {
        if (response.error == QNetworkReply::NoError)
            throw CloudAPIError::invalidResponse();
        throw transportError(response.error, response.errorString);
    }
    if (response.status < 200 || response.status > 299)
        throw CloudAPIError::httpStatus(response.status, strictUtf8(response.body));
    // A partial body must not pass for the whole one (an export would be a broken archive).
    if (response.isIncomplete())
        throw transportError(response.error, response.errorString);
    co_return RawResponse{response.body, response.status, response.lengthConfirmed};
}

QCoro::Task<CloudAPIClient::RawResponse> CloudAPIClient::rawRequest(CloudAPIClient self, Path path, QByteArray method,
                                                                    QList<QueryItem> query, QByteArray accept,
                                                                    std::optional<QJsonValue> body,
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
    Credentials credentials{std::move(accept), true, std::nullopt};
    co_return co_await send(std::move(self), std::move(path), std::move(method), std::move(query),
                            std::move(credentials), std::move(contentType), std::move(bytes), std::move(token));
}

QCoro::Task<CloudAPIClient::RawResponse> CloudAPIClient::rawDataRequest(CloudAPIClient self, Path path,
                                                                        QByteArray method, QList<QueryItem> query,
                                                                        QByteArray accept, QByteArray contentType,
                                                                        QByteArray body, CancellationToken token)
{
    Credentials credentials{std::move(accept), true, std::nullopt}; // named: see rawRequest
    std::optional<QByteArray> bytes(std::move(body));
    std::optional<QByteArray> type(std::move(contentType));
    co_return co_await send(std::move(self), std::move(path), std::move(method), std::move(query),
                            std::move(credentials), std::move(type), std::move(bytes), std::move(token));
}

QCoro::Task<CloudHealthResponse> CloudAPIClient::health(CancellationToken token) const
{
    return request<CloudHealthResponse>(*this, Path("health"), "GET", {}, std::move(token));
}

QNetworkRequest CloudAPIClient::previewDeployEventsRequest(QString id) const
{
    Path path("v1/deploy/previews/");
    path.id(id).append("/events");
    if (!path.isValid())
        throw CloudAPIError::invalidURL(path.text());
    const std::optional<QUrl> url = joinedURL(m_baseURL, path.encoded(), {});
    if (!url)
        throw CloudAPIError::invalidURL(path.text());
    QNetworkRequest request(*url);
    request.setTransferTimeout(0); // an event stream stays open as long as the cloud keeps it
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (m_accessToken)
        request.setRawHeader("Authorization", "Bearer " + headerValue(*m_accessToken));
    return request;
}

QUELT_JSON_RECORD(cloud_api_detail::DeletionResponse);
