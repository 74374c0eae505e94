// Sign-in and account endpoints.

#include "CloudAPIClient+Pipeline.h"

using cloud_api_detail::textObject;

namespace {

// The body of the magic-link start and resend requests.
struct CloudMagicLinkStartRequest {
    QString email;
    std::optional<QString> redirectURI; // the redirect URL's full text, query and fragment included
    std::optional<CloudPolicyConsent> consent;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("email", &CloudMagicLinkStartRequest::email),
            json::field("redirectUri", &CloudMagicLinkStartRequest::redirectURI),
            json::field("consent", &CloudMagicLinkStartRequest::consent),
        };
    }
};

// A zip archive ends with its end-of-central-directory record: the signature "PK\5\6", 18 bytes
// of counts and offsets, then a comment whose length the record gives. An archive cut short lacks it.
bool endsWithZipEndRecord(const QByteArray& data)
{
    // The record is 22 bytes long: the 4-byte signature plus 18 bytes of counts and offsets, the
    // last two of which give the comment length.
    constexpr qsizetype recordSize = 22;
    // The comment length is a 16-bit field, so at most 65535 comment bytes can follow the record.
    constexpr qsizetype maxComment = 0xFFFF;
    // The search stops where a record with the longest comment would have to begin; for data of
    // 1000 bytes this is below 0, so the whole data is searched.
    const qsizetype earliest = qMax<qsizetype>(0, data.size() - recordSize - maxComment);
    // The scan walks backward from the last place a whole record fits. Data shorter than 22 bytes
    // makes the first position negative, so the loop never runs and the answer is false.
    for (qsizetype at = data.size() - recordSize; at >= earliest; --at) {
        if (data[at] != 'P' || data[at + 1] != 'K' || data[at + 2] != 5 || data[at + 3] != 6)
            continue;
        // The comment length sits little-endian in the record's last two bytes, at offsets 20 and
        // 21.
        const auto low = quint8(data[at + 20]);
        const auto high = quint8(data[at + 21]);
        // A signature only counts when its comment ends exactly at the data's end. For 1000 bytes,
        // a record at 978 with comment length 0 gives 978 + 22 + 0 = 1000 and passes. A stray
        // "PK\5\6" inside file data usually fails this test.
        if (at + recordSize + (qsizetype(high) << 8 | low) == data.size())
            return true;
    }
    return false;
}

// The start and resend requests share this body.
QJsonValue magicLinkBody(const QString& email, const std::optional<QUrl>& redirectURI,
                         const std::optional<CloudPolicyConsent>& consent)
{
    // The redirect is filled in afterward because the record holds it as text, not as a QUrl.
    CloudMagicLinkStartRequest body{email, std::nullopt, consent};
    if (redirectURI)
        body.redirectURI = redirectURI->toString(QUrl::FullyEncoded);
    return json::toJson(body);
}

} // namespace

QCoro::Task<CloudAuthSession> CloudAPIClient::createSession(QString userId, CloudAuthProvider provider,
                                                            CancellationToken token) const
{
    // The provider goes out as its JSON enum name, the same text its own encoding would give.
    return decoded<CloudAuthSession>(
        *this, Path("v1/auth/sessions"), "POST",
        textObject({{"userId", userId}, {"provider", json::toString(provider)}}), std::move(token));
}

QCoro::Task<CloudMagicLinkChallenge> CloudAPIClient::startMagicLink(QString email, std::optional<QUrl> redirectURI,
                                                                    std::optional<CloudPolicyConsent> consent,
                                                                    CancellationToken token) const
{
    return decoded<CloudMagicLinkChallenge>(*this, Path("v1/auth/magic-link/start"), "POST",
                                            magicLinkBody(email, redirectURI, consent), std::move(token));
}

QCoro::Task<CloudMagicLinkChallenge> CloudAPIClient::resendMagicLink(QString email, std::optional<QUrl> redirectURI,
                                                                     std::optional<CloudPolicyConsent> consent,
                                                                     CancellationToken token) const
{
    return decoded<CloudMagicLinkChallenge>(*this, Path("v1/auth/magic-link/resend"), "POST",
                                            magicLinkBody(email, redirectURI, consent), std::move(token));
}

QCoro::Task<CloudAuthSession> CloudAPIClient::completeMagicLink(QString magicLinkToken, CancellationToken token) const
{
    // The one-time token from the link is the only member of the body.
    return decoded<CloudAuthSession>(*this, Path("v1/auth/magic-link/complete"), "POST",
                                     textObject({{"magicLinkToken", magicLinkToken}}), std::move(token));
}

QCoro::Task<CloudAuthSession> CloudAPIClient::signInWithPassword(QString email, QString password,
                                                                 CancellationToken token) const
{
    // Both members are present, so textObject always sends both, even if they are empty.
    return decoded<CloudAuthSession>(*this, Path("v1/auth/password/sign-in"), "POST",
                                     textObject({{"email", email}, {"password", password}}), std::move(token));
}

QCoro::Task<CloudPasswordState> CloudAPIClient::setPassword(QString password, std::optional<QString> currentPassword,
                                                            CancellationToken token) const
{
    // Presence is the only test: an empty current password is still sent.
    return decoded<CloudPasswordState>(*this, Path("v1/auth/password/set"), "POST",
                                       textObject({{"password", password}, {"currentPassword", currentPassword}}),
                                       std::move(token));
}

QCoro::Task<CloudPasswordState> CloudAPIClient::removePassword(QString currentPassword, CancellationToken token) const
{
    // This DELETE carries a JSON body, which holds the current password.
    return decoded<CloudPasswordState>(*this, Path("v1/auth/password"), "DELETE",
                                       textObject({{"currentPassword", currentPassword}}), std::move(token));
}

QCoro::Task<CloudAuthSession> CloudAPIClient::me(CancellationToken token) const
{
    // request() sends no body and decodes the JSON answer as the session record.
    return request<CloudAuthSession>(*this, Path("v1/auth/me"), "GET", {}, std::move(token));
}

QCoro::Task<CloudAuthProfile> CloudAPIClient::profile(CancellationToken token) const
{
    return request<CloudAuthProfile>(*this, Path("v1/auth/profile"), "GET", {}, std::move(token));
}

QCoro::Task<QByteArray> CloudAPIClient::exportMyData(CancellationToken token) const
{
    // Captureless, so nothing of the closure is needed once it has started.
    auto run = [](CloudAPIClient self, CancellationToken cancel) -> QCoro::Task<QByteArray> {
        // The request asks for application/zip, and the bytes are returned as they arrive, with no
        // JSON decoding.
        const RawResponse response = co_await rawRequest(std::move(self), Path("v1/me/export"), "GET", QList<QueryItem>(),
                                                         QByteArrayLiteral("application/zip"), std::nullopt,
                                                         std::move(cancel));
        // Qt gives no sign whether a chunked body's last chunk arrived: it may finish a body cut
        // mid-way as a success. Without a confirmed length the archive's own end decides.
        if (!response.lengthConfirmed && !endsWithZipEndRecord(response.data))
            throw TransportError(QNetworkReply::RemoteHostClosedError,
                                 QStringLiteral("The data export broke off before its end."));
        co_return response.data;
    };
    // The client is passed by value, so the coroutine frame holds its own copy while it waits.
    return run(*this, std::move(token));
}

QCoro::Task<CloudAccountDeletionResponse> CloudAPIClient::deleteMe(CancellationToken token) const
{
    // The decoded deletion record is handed back whole, unlike the workspace and server deletions,
    // which keep only a flag.
    return request<CloudAccountDeletionResponse>(*this, Path("v1/me"), "DELETE", {}, std::move(token));
}
