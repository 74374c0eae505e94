#pragma once

// The cloud's sign-in and account records: health, sessions with their tokens, magic links,
// the privacy-policy consent, the profile, the password state and the deletion answer.

#include "Models/CloudTokenSet.h"
#include "Models/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct CloudHealthResponse {
    bool ok = false;
    QString service;
    std::vector<QString> phases;

    bool operator==(const CloudHealthResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("ok", &CloudHealthResponse::ok),
            json::field("service", &CloudHealthResponse::service),
            json::field("phases", &CloudHealthResponse::phases),
        };
    }
};

enum class CloudAuthProvider { magicLink, password, github, google, yandex, deviceFlow };

template <>
struct json::EnumNames<CloudAuthProvider> {
    static constexpr std::array<std::pair<CloudAuthProvider, std::string_view>, 6> table{{
        {CloudAuthProvider::magicLink, "magic-link"},
        {CloudAuthProvider::password, "password"},
        {CloudAuthProvider::github, "github"},
        {CloudAuthProvider::google, "google"},
        {CloudAuthProvider::yandex, "yandex"},
        {CloudAuthProvider::deviceFlow, "device-flow"},
    }};
};

// A signed-in session as the sign-in endpoints return it.
struct CloudAuthSession {
    QString sessionId;
    QString userId;
    CloudAuthProvider provider{};
    QString accessToken;
    QString refreshToken;
    qint64 accessTokenTtlSeconds = 0;  // 0: never expires
    qint64 refreshTokenTtlSeconds = 0; // 0: never expires
    QDateTime issuedAt;

    bool operator==(const CloudAuthSession&) const = default;

    // The token set the app keeps for this session. A lifetime of 0 means "never expires" and gives
    // the distant future; an expiry that the date arithmetic cannot reach is clamped to the
    // distant future (or, for a lifetime far in the past, to the distant past) instead of
    // overflowing, so the stored item always stays readable.
    CloudTokenSet tokenSet() const;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("sessionId", &CloudAuthSession::sessionId),
            json::field("userId", &CloudAuthSession::userId),
            json::field("provider", &CloudAuthSession::provider),
            json::field("accessToken", &CloudAuthSession::accessToken),
            json::field("refreshToken", &CloudAuthSession::refreshToken),
            json::field("accessTokenTtlSeconds", &CloudAuthSession::accessTokenTtlSeconds),
            json::field("refreshTokenTtlSeconds", &CloudAuthSession::refreshTokenTtlSeconds),
            json::field("issuedAt", &CloudAuthSession::issuedAt),
        };
    }
};

enum class CloudMagicLinkChallengeStatus { pending, consumed, expired };

template <>
struct json::EnumNames<CloudMagicLinkChallengeStatus> {
    static constexpr std::array<std::pair<CloudMagicLinkChallengeStatus, std::string_view>, 3> table{{
        {CloudMagicLinkChallengeStatus::pending, "pending"},
        {CloudMagicLinkChallengeStatus::consumed, "consumed"},
        {CloudMagicLinkChallengeStatus::expired, "expired"},
    }};
};

// The answer to a magic-link request: a link has been sent by e-mail.
struct CloudMagicLinkChallenge {
    using Status = CloudMagicLinkChallengeStatus;

    QString email;
    std::optional<QUrl> redirectUri;
    QDateTime expiresAt;
    Status status{};

    bool operator==(const CloudMagicLinkChallenge&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("email", &CloudMagicLinkChallenge::email),
            json::field("redirectUri", &CloudMagicLinkChallenge::redirectUri),
            json::field("expiresAt", &CloudMagicLinkChallenge::expiresAt),
            json::field("status", &CloudMagicLinkChallenge::status),
        };
    }
};

// The privacy-policy version a user accepts, sent with every magic-link request.
struct CloudPolicyConsent {
    // The policy version this build of the app shows and sends.
    static inline const QString currentVersion = QStringLiteral("2026-04-22");

    QString version;

    bool operator==(const CloudPolicyConsent&) const = default;

    static auto jsonFields() { return FieldSet{json::field("version", &CloudPolicyConsent::version)}; }
};

enum class CloudUserRole { user, admin };

template <>
struct json::EnumNames<CloudUserRole> {
    static constexpr std::array<std::pair<CloudUserRole, std::string_view>, 2> table{{
        {CloudUserRole::user, "user"},
        {CloudUserRole::admin, "admin"},
    }};
};

enum class CloudUserStatus { invited, active, suspended };

template <>
struct json::EnumNames<CloudUserStatus> {
    static constexpr std::array<std::pair<CloudUserStatus, std::string_view>, 3> table{{
        {CloudUserStatus::invited, "invited"},
        {CloudUserStatus::active, "active"},
        {CloudUserStatus::suspended, "suspended"},
    }};
};

// The signed-in user's account profile.
struct CloudAuthProfile {
    QString userId;
    std::vector<CloudAuthProvider> providers; // holds `password` when a password is set
    std::optional<QString> primaryEmail;
    std::optional<QString> displayName;
    std::optional<QUrl> avatarUrl; // shown only: a malformed one reads as absent
    CloudUserRole role{};
    CloudUserStatus status{};
    std::optional<QDateTime> consentGivenAt; // present: the privacy policy was accepted
    std::optional<QString> consentIP;
    std::optional<QString> consentVersion;
    std::optional<QDateTime> deletionRequestedAt;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastLoginAt;

    bool operator==(const CloudAuthProfile&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &CloudAuthProfile::userId),
            json::field("providers", &CloudAuthProfile::providers),
            json::field("primaryEmail", &CloudAuthProfile::primaryEmail),
            json::field("displayName", &CloudAuthProfile::displayName),
            json::fieldWith<json::DisplayURL>("avatarUrl", &CloudAuthProfile::avatarUrl),
            json::field("role", &CloudAuthProfile::role),
            json::field("status", &CloudAuthProfile::status),
            json::field("consentGivenAt", &CloudAuthProfile::consentGivenAt),
            // The service spells this key with a lower-case "p".
            json::field("consentIp", &CloudAuthProfile::consentIP),
            json::field("consentVersion", &CloudAuthProfile::consentVersion),
            json::field("deletionRequestedAt", &CloudAuthProfile::deletionRequestedAt),
            json::field("createdAt", &CloudAuthProfile::createdAt),
            json::field("updatedAt", &CloudAuthProfile::updatedAt),
            json::field("lastLoginAt", &CloudAuthProfile::lastLoginAt),
        };
    }
};

// The answer to setting or removing the password.
struct CloudPasswordState {
    bool ok = false;
    QString userId;
    std::vector<CloudAuthProvider> providers;

    bool operator==(const CloudPasswordState&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("ok", &CloudPasswordState::ok),
            json::field("userId", &CloudPasswordState::userId),
            json::field("providers", &CloudPasswordState::providers),
        };
    }
};

// The answer to an account-deletion request.
struct CloudAccountDeletionResponse {
    bool ok = false;
    QString userId;
    std::optional<QDateTime> deletionRequestedAt;
    std::optional<QDateTime> scheduledHardDeleteAt;
    qint64 retentionDays = 0; // days in which the account can still be restored

    bool operator==(const CloudAccountDeletionResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("ok", &CloudAccountDeletionResponse::ok),
            json::field("userId", &CloudAccountDeletionResponse::userId),
            json::field("deletionRequestedAt", &CloudAccountDeletionResponse::deletionRequestedAt),
            json::field("scheduledHardDeleteAt", &CloudAccountDeletionResponse::scheduledHardDeleteAt),
            json::field("retentionDays", &CloudAccountDeletionResponse::retentionDays),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(CloudHealthResponse);
QUELT_JSON_EXTERN_RECORD(CloudAuthSession);
QUELT_JSON_EXTERN_RECORD(CloudMagicLinkChallenge);
QUELT_JSON_EXTERN_RECORD(CloudPolicyConsent);
QUELT_JSON_EXTERN_RECORD(CloudAuthProfile);
QUELT_JSON_EXTERN_RECORD(CloudPasswordState);
QUELT_JSON_EXTERN_RECORD(CloudAccountDeletionResponse);
