#pragma once

#include "ReferenceDate.h"

// The tokens of a signed-in cloud session with their expiry times, as kept in the keychain.
struct CloudTokenSet {
    QString userID;
    QString provider; // the sign-in provider's raw value, e.g. "magic-link" or "password"
    QString accessToken;
    QString refreshToken;
    QDateTime issuedAt;
    QDateTime accessTokenExpiresAt;
    QDateTime refreshTokenExpiresAt;

    bool operator==(const CloudTokenSet&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userID", &CloudTokenSet::userID),
            json::field("provider", &CloudTokenSet::provider),
            json::field("accessToken", &CloudTokenSet::accessToken),
            json::field("refreshToken", &CloudTokenSet::refreshToken),
            json::fieldWith<ReferenceDateCodec>("issuedAt", &CloudTokenSet::issuedAt),
            json::fieldWith<ReferenceDateCodec>("accessTokenExpiresAt", &CloudTokenSet::accessTokenExpiresAt),
            json::fieldWith<ReferenceDateCodec>("refreshTokenExpiresAt", &CloudTokenSet::refreshTokenExpiresAt),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(CloudTokenSet);
