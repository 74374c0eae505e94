/*
 * Pins the wire format of the cloud sign-in models. Captured JSON bodies must decode to the
 * expected structs and write back as the same document. Lenient inputs such as offsets, nulls and
 * extra keys must still decode. Broken bodies must fail with the JSON path of the bad key and a
 * fixed reason. Further tests cover the avatar URL, which is repaired or dropped rather than
 * failing the profile; decoding errors that never echo body contents; and how
 * CloudAuthSession::tokenSet turns TTLs into expiry times, with 0 meaning never and clamping at
 * both ends of the date range.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/CloudAuthModels.h"
#include "Models/ReferenceDate.h"

#include <limits>

namespace cloud_auth_models_tests {

using namespace cloudtest;

namespace {

// Shared fixture: the session body in the first test must decode to this value, and the token-set
// test changes its TTLs and provider. issuedAt carries 250 ms so fractional seconds are exercised
// in both decoding and expiry math.
CloudAuthSession magicLinkSession()
{
    return CloudAuthSession{
        .sessionId = QStringLiteral("ses_01HZX4"),
        .userId = QStringLiteral("usr_7f3a"),
        .provider = CloudAuthProvider::magicLink,
        .accessToken = QStringLiteral("qat_live_4b1d"),
        .refreshToken = QStringLiteral("qrt_live_9c2e"),
        .accessTokenTtlSeconds = 3600,
        .refreshTokenTtlSeconds = 2592000,
        .issuedAt = utc(2026, 4, 22, 10, 15, 0, 250),
    };
}

} // namespace

TEST(CloudAuthModels, CapturedBodiesDecodeAndWriteBackTheSameDocument)
{
    expectCanonical("health", R"({"ok":true,"service":"quelt-cloud","phases":["auth","billing","relay"]})",
                    CloudHealthResponse{true, QStringLiteral("quelt-cloud"),
                                        {QStringLiteral("auth"), QStringLiteral("billing"), QStringLiteral("relay")}});

    // The ".250Z" fraction must survive decoding and be written back with three digits.
    expectCanonical("session", R"({"sessionId":"ses_01HZX4","userId":"usr_7f3a","provider":"magic-link",
        "accessToken":"qat_live_4b1d","refreshToken":"qrt_live_9c2e","accessTokenTtlSeconds":3600,
        "refreshTokenTtlSeconds":2592000,"issuedAt":"2026-04-22T10:15:00.250Z"})",
                    magicLinkSession());

    expectCanonical("magic-link challenge", R"({"email":"ada@example.com","redirectUri":"queltcode://auth/magic-link",
        "expiresAt":"2026-04-22T10:30:00.000Z","status":"pending"})",
                    CloudMagicLinkChallenge{
                        .email = QStringLiteral("ada@example.com"),
                        .redirectUri = QUrl(QStringLiteral("queltcode://auth/magic-link")),
                        .expiresAt = utc(2026, 4, 22, 10, 30, 0),
                        .status = CloudMagicLinkChallenge::Status::pending,
                    });

    // The expected value is built from currentVersion, so this case and the check at the end of
    // the file together pin that constant.
    expectCanonical("consent", R"({"version":"2026-04-22"})", CloudPolicyConsent{CloudPolicyConsent::currentVersion});

    expectCanonical("full profile", R"({"userId":"usr_7f3a","providers":["magic-link","password"],
        "primaryEmail":"ada@example.com","displayName":"Ada","avatarUrl":"https://cdn.example.com/a/7f3a.png",
        "role":"admin","status":"active","consentGivenAt":"2026-04-01T08:00:00.000Z","consentIp":"203.0.113.7",
        "consentVersion":"2026-04-22","deletionRequestedAt":"2026-05-01T00:00:00.000Z",
        "createdAt":"2025-11-03T12:00:00.000Z","updatedAt":"2026-04-22T10:15:00.000Z",
        "lastLoginAt":"2026-04-22T10:15:00.000Z"})",
                    CloudAuthProfile{
                        .userId = QStringLiteral("usr_7f3a"),
                        .providers = {CloudAuthProvider::magicLink, CloudAuthProvider::password},
                        .primaryEmail = QStringLiteral("ada@example.com"),
                        .displayName = QStringLiteral("Ada"),
                        .avatarUrl = QUrl(QStringLiteral("https://cdn.example.com/a/7f3a.png")),
                        .role = CloudUserRole::admin,
                        .status = CloudUserStatus::active,
                        .consentGivenAt = utc(2026, 4, 1, 8, 0, 0),
                        .consentIP = QStringLiteral("203.0.113.7"),
                        .consentVersion = QStringLiteral("2026-04-22"),
                        .deletionRequestedAt = utc(2026, 5, 1, 0, 0, 0),
                        .createdAt = utc(2025, 11, 3, 12, 0, 0),
                        .updatedAt = utc(2026, 4, 22, 10, 15, 0),
                        .lastLoginAt = utc(2026, 4, 22, 10, 15, 0),
                    });

    // Absent optional fields are left out of the written form rather than written as null, while
    // "providers" is still written as an empty array when nothing was set.
    expectCanonical("bare profile", R"({"userId":"usr_1","providers":[],"role":"user","status":"invited",
        "createdAt":"2025-11-03T12:00:00.000Z","updatedAt":"2025-11-03T12:00:00.000Z"})",
                    CloudAuthProfile{
                        .userId = QStringLiteral("usr_1"),
                        .role = CloudUserRole::user,
                        .status = CloudUserStatus::invited,
                        .createdAt = utc(2025, 11, 3, 12, 0, 0),
                        .updatedAt = utc(2025, 11, 3, 12, 0, 0),
                    });

    expectCanonical("password state", R"({"ok":true,"userId":"usr_7f3a","providers":["device-flow","password"]})",
                    CloudPasswordState{true, QStringLiteral("usr_7f3a"),
                                       {CloudAuthProvider::deviceFlow, CloudAuthProvider::password}});

    expectCanonical("deletion", R"({"ok":true,"userId":"usr_7f3a","deletionRequestedAt":"2026-05-01T00:00:00.000Z",
        "scheduledHardDeleteAt":"2026-05-31T00:00:00.000Z","retentionDays":30})",
                    CloudAccountDeletionResponse{true, QStringLiteral("usr_7f3a"), utc(2026, 5, 1, 0, 0, 0),
                                                 utc(2026, 5, 31, 0, 0, 0), 30});
}

TEST(CloudAuthModels, LenientFormsAndAbsentOptionals)
{
    // The key is "consentIp"; a "consentIP" key is someone else's and stays unread.
    CloudAuthProfile profile{
        .userId = QStringLiteral("usr_1"),
        .providers = {CloudAuthProvider::github},
        .role = CloudUserRole::user,
        .status = CloudUserStatus::suspended,
        .createdAt = utc(2025, 11, 3, 12, 0, 0),
        .updatedAt = utc(2025, 11, 3, 9, 0, 0),
    };
    // updatedAt "12:00:00+03:00" is 09:00 UTC, matching the expected profile. The "Z" form without
    // milliseconds is accepted, a null primaryEmail decodes as absent, and the capitalised
    // "consentIP" key leaves consentIP unset.
    expectDecodes("consentIP spelled in capitals is ignored", R"({"userId":"usr_1","providers":["github"],
        "role":"user","status":"suspended","consentIP":"203.0.113.7","primaryEmail":null,
        "createdAt":"2025-11-03T12:00:00Z","updatedAt":"2025-11-03T12:00:00+03:00"})",
                  profile);

    expectDecodes("challenge without redirect", R"({"email":"a@b.c","expiresAt":"2026-04-22T10:30:00Z","status":"expired"})",
                  CloudMagicLinkChallenge{.email = QStringLiteral("a@b.c"),
                                          .expiresAt = utc(2026, 4, 22, 10, 30, 0),
                                          .status = CloudMagicLinkChallenge::Status::expired});

    // A null scheduledHardDeleteAt and a missing deletionRequestedAt both decode as absent, and a
    // retentionDays of 0 is accepted.
    expectDecodes("deletion without dates", R"({"ok":false,"userId":"u","retentionDays":0,"scheduledHardDeleteAt":null})",
                  CloudAccountDeletionResponse{.ok = false, .userId = QStringLiteral("u"), .retentionDays = 0});

    // Unknown keys such as "version" are ignored, and an empty phases array is valid.
    expectDecodes("health with no phases", R"({"ok":false,"service":"quelt-cloud","phases":[],"version":"9"})",
                  CloudHealthResponse{false, QStringLiteral("quelt-cloud"), {}});
}

TEST(CloudAuthModels, BrokenBodiesFailAsAWholeAtTheirKeyPath)
{
    // Each case names the target type, the body, the expected JSON path and the reason.
    // Enumeration matching is exact, so "Magic-Link" and "magic_link" fail although "magic-link"
    // exists. Array indexes appear in the path: a bad second provider reports "$.providers[1]". A
    // fractional number is not truncated to an integer. A date must be a full ISO-8601 timestamp
    // string, not a calendar date or an epoch number.
    expectFailures({
        {"provider outside the six", as<CloudAuthSession>(),
         R"({"sessionId":"s","userId":"u","provider":"Magic-Link","accessToken":"a","refreshToken":"r",
             "accessTokenTtlSeconds":0,"refreshTokenTtlSeconds":0,"issuedAt":"2026-04-22T10:15:00Z"})",
         "$.provider", "unknown enumeration value"},
        {"unknown provider in a profile's list", as<CloudAuthProfile>(),
         R"({"userId":"u","providers":["password","apple"],"role":"user","status":"active",
             "createdAt":"2025-11-03T12:00:00Z","updatedAt":"2025-11-03T12:00:00Z"})",
         "$.providers[1]", "unknown enumeration value"},
        {"unknown provider in a password state", as<CloudPasswordState>(),
         R"({"ok":true,"userId":"u","providers":["magic_link"]})", "$.providers[0]", "unknown enumeration value"},
        {"challenge status outside the three", as<CloudMagicLinkChallenge>(),
         R"({"email":"a@b.c","expiresAt":"2026-04-22T10:30:00Z","status":"sent"})", "$.status", "unknown enumeration value"},
        {"ttl missing", as<CloudAuthSession>(),
         R"({"sessionId":"s","userId":"u","provider":"password","accessToken":"a","refreshToken":"r",
             "refreshTokenTtlSeconds":0,"issuedAt":"2026-04-22T10:15:00Z"})",
         "$.accessTokenTtlSeconds", "missing required key"},
        {"ttl as a fraction", as<CloudAuthSession>(),
         R"({"sessionId":"s","userId":"u","provider":"password","accessToken":"a","refreshToken":"r",
             "accessTokenTtlSeconds":3600.5,"refreshTokenTtlSeconds":0,"issuedAt":"2026-04-22T10:15:00Z"})",
         "$.accessTokenTtlSeconds", "expected an integer"},
        {"issuedAt as a calendar date", as<CloudAuthSession>(),
         R"({"sessionId":"s","userId":"u","provider":"password","accessToken":"a","refreshToken":"r",
             "accessTokenTtlSeconds":0,"refreshTokenTtlSeconds":0,"issuedAt":"2026-04-22"})",
         "$.issuedAt", "Invalid ISO-8601 date: 2026-04-22"},
        {"issuedAt as a number", as<CloudAuthSession>(),
         R"({"sessionId":"s","userId":"u","provider":"password","accessToken":"a","refreshToken":"r",
             "accessTokenTtlSeconds":0,"refreshTokenTtlSeconds":0,"issuedAt":1776852900})",
         "$.issuedAt", "expected a date string"},
        {"deletion without retention days", as<CloudAccountDeletionResponse>(), R"({"ok":true,"userId":"u"})",
         "$.retentionDays", "missing required key"},
        {"health without phases", as<CloudHealthResponse>(), R"({"ok":true,"service":"s"})", "$.phases",
         "missing required key"},
        {"health phase that is not text", as<CloudHealthResponse>(), R"({"ok":true,"service":"s","phases":["a",2]})",
         "$.phases[1]", "expected a string"},
        {"profile without updatedAt", as<CloudAuthProfile>(),
         R"({"userId":"u","providers":[],"role":"user","status":"active","createdAt":"2025-11-03T12:00:00Z"})",
         "$.updatedAt", "missing required key"},
    });
}

TEST(CloudAuthModels, AMalformedAvatarNeverFailsTheProfile)
{
    // The picture is only shown; a sign-in must not fail over it.
    const auto profileWith = [](const QJsonValue& avatar) {
        // Builds an otherwise valid profile body and inserts the given avatar value, so any
        // decoding failure could come only from avatarUrl.
        QJsonObject body = json::parse(R"({"userId":"u","providers":["password"],"role":"user","status":"active",
            "createdAt":"2025-11-03T12:00:00Z","updatedAt":"2025-11-03T12:00:00Z"})").toObject();
        body.insert(QStringLiteral("avatarUrl"), avatar);
        return json::serialize(body);
    };
    struct Case {
        const char* name;
        QJsonValue avatar;
        std::optional<QUrl> expected;
    };
    // Unsafe characters are percent-encoded, a space as %20 and a bar as %7C, so the address
    // survives. An empty string, an unparsable host or a non-string value leaves avatarUrl absent
    // instead of raising.
    const Case cases[] = {
        {"a space", QStringLiteral("https://cdn.example.com/a/my photo.png"),
         QUrl(QStringLiteral("https://cdn.example.com/a/my%20photo.png"))},
        {"a bar", QStringLiteral("https://cdn.example.com/a|b.png"), QUrl(QStringLiteral("https://cdn.example.com/a%7Cb.png"))},
        {"empty", QStringLiteral(""), std::nullopt},
        {"a broken address", QStringLiteral("https://[cdn/a.png"), std::nullopt},
        {"a number", QJsonValue(12), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding must succeed in every case; the other fields are checked to show the rest of
        // the profile was still read.
        const CloudAuthProfile profile = decodeOrFail<CloudAuthProfile>(profileWith(c.avatar));
        EXPECT_EQ(profile.userId, QStringLiteral("u"));
        EXPECT_EQ(profile.providers, std::vector<CloudAuthProvider>{CloudAuthProvider::password});
        EXPECT_EQ(profile.avatarUrl, c.expected);
    }
}

TEST(CloudAuthModels, TokensInABrokenSessionNeverReachTheError)
{
    // A wrong type next to real tokens: the error names the key, not what the body held.
    const QByteArray body = R"({"sessionId":"s","userId":"u","provider":"password",
        "accessToken":{"value":"qat_live_SECRET1"},"refreshToken":"qrt_live_SECRET2",
        "accessTokenTtlSeconds":0,"refreshTokenTtlSeconds":0,"issuedAt":"2026-04-22T10:15:00Z"})";
    // accessToken holds an object, a type error, next to token-like strings. The error must name
    // "$.accessToken" while neither description() nor what() contains any of the body's text.
    try {
        (void)json::decode<CloudAuthSession>(body);
        // Reached only if decoding succeeded, which is itself the failure.
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("$.accessToken"));
        EXPECT_FALSE(error.description().contains(QStringLiteral("SECRET")));
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("SECRET")));
    }
}

TEST(CloudAuthModels, TokenSetCarriesTheSessionWithItsExpiries)
{
    const QDateTime issued = utc(2026, 4, 22, 10, 15, 0, 250);
    // distantFuture is pinned to 4001-01-01 UTC; every "never expires" and clamp-high case below
    // expects exactly this instant.
    const QDateTime never = referenceDate::distantFuture();
    ASSERT_EQ(never, utc(4001, 1, 1, 0, 0, 0));
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();

    struct Case {
        const char* label;
        qint64 accessTtl;
        qint64 refreshTtl;
        QDateTime accessExpiry;
        QDateTime refreshExpiry;
    };
    // All cases start from issuedAt 10:15:00.250. A TTL of 0 maps to distantFuture. 3600 s and
    // 2592000 s (30 days) add normally, and -60 s gives a time before issue without complaint. max
    // seconds cannot be expressed in milliseconds and clamps to distantFuture. So does max / 1000
    // - 1, which fits in milliseconds but lies far past year 4001. 100'000 × 366 × 86400 s is
    // roughly 100,000 years, also past the cap. min and the matching negative span clamp to
    // 0001-01-01 UTC.
    const Case cases[] = {
        {"both lifetimes 0 never expire", 0, 0, never, never},
        {"an hour and thirty days", 3600, 2592000, issued.addSecs(3600), issued.addDays(30)},
        {"a negative lifetime lies before issue", -60, 1, issued.addSecs(-60), issued.addSecs(1)},
        {"too large for milliseconds clamps", max, max / 1000 - 1, never, never},
        {"later than the distant future clamps", 100'000LL * 366 * 86400, 1, never, issued.addSecs(1)},
        {"far in the past clamps to the distant past", min, -100'000LL * 366 * 86400, utc(1, 1, 1, 0, 0, 0),
         utc(1, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CloudAuthSession session = magicLinkSession();
        session.accessTokenTtlSeconds = c.accessTtl;
        session.refreshTokenTtlSeconds = c.refreshTtl;
        // The token set holds the provider as its wire string rather than the enum, and takes
        // userID from the session's userId.
        const CloudTokenSet expected{
            .userID = QStringLiteral("usr_7f3a"),
            .provider = QStringLiteral("magic-link"),
            .accessToken = QStringLiteral("qat_live_4b1d"),
            .refreshToken = QStringLiteral("qrt_live_9c2e"),
            .issuedAt = issued,
            .accessTokenExpiresAt = c.accessExpiry,
            .refreshTokenExpiresAt = c.refreshExpiry,
        };
        const CloudTokenSet tokens = session.tokenSet();
        EXPECT_TRUE(sameValue(expected, tokens));
        // What the keychain keeps reads back unchanged.
        EXPECT_TRUE(sameValue(tokens, decodeOrFail<CloudTokenSet>(json::encode(tokens))));
    }

    CloudAuthSession device = magicLinkSession();
    device.provider = CloudAuthProvider::deviceFlow;
    // The provider string follows the enum's wire form, so deviceFlow becomes "device-flow".
    EXPECT_EQ(device.tokenSet().provider, QStringLiteral("device-flow"));
}

TEST(CloudAuthModels, ProvidersListInOrderAndMatchExactly)
{
    // allCases must yield the providers in the order the joined string below pins.
    const auto cases = json::allCases<CloudAuthProvider>();
    QStringList raw;
    for (auto provider : cases)
        raw << json::toString(provider);
    EXPECT_EQ(raw.join(QLatin1Char(',')).toStdString(), "magic-link,password,github,google,yandex,device-flow");
    EXPECT_EQ(json::fromString<CloudAuthProvider>(u"device-flow"), CloudAuthProvider::deviceFlow);
    // fromString is exact: a different case or a leading space gives no value rather than a near
    // match.
    EXPECT_FALSE(json::fromString<CloudAuthProvider>(u"GitHub").has_value());
    EXPECT_FALSE(json::fromString<CloudAuthProvider>(u" github").has_value());
    EXPECT_EQ(CloudPolicyConsent::currentVersion, QStringLiteral("2026-04-22"));
}

} // namespace cloud_auth_models_tests
