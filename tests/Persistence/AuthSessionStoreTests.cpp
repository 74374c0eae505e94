#include "Persistence/AuthSessionStore.h"
#include "Security/InMemoryKeychain.h"
#include "Security/KeychainClientError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace auth_session_store_tests {

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

CloudTokenSet sampleTokens()
{
    return CloudTokenSet{"user-1",
                         "magic-link",
                         "access-placeholder",
                         "refresh-placeholder",
                         utc(2026, 1, 1, 0, 0, 0, 250),
                         utc(2026, 1, 1, 1, 0, 0, 250),
                         referenceDate::distantFuture()};
}

struct Fixture {
    std::shared_ptr<InMemoryKeychain> keychain = InMemoryKeychain::create();
    AuthSessionStore store{AuthSessionStore::primaryService, AuthSessionStore::primaryAccount, keychain->asClient()};

    std::optional<QByteArray> item() const { return store.keychainClient.loadData("is.dorvane.code.auth", "primary-session"); }
    void putItem(const QByteArray& bytes) const { store.keychainClient.saveData(bytes, "is.dorvane.code.auth", "primary-session"); }
};

} // namespace

TEST(AuthSessionStore, SavesTheTokenSetAsJsonWithSecondsSince2001)
{
    Fixture f;
    f.store.save(sampleTokens());

    const QJsonObject object = QJsonDocument::fromJson(*f.item()).object();
    EXPECT_EQ(object.keys(), (QStringList{"accessToken", "accessTokenExpiresAt", "issuedAt", "provider", "refreshToken",
                                          "refreshTokenExpiresAt", "userID"}));
    EXPECT_EQ(object.value("userID").toString(), QStringLiteral("user-1"));
    EXPECT_DOUBLE_EQ(object.value("issuedAt").toDouble(), 788918400.25);
    EXPECT_DOUBLE_EQ(object.value("accessTokenExpiresAt").toDouble(), 788922000.25);
    EXPECT_DOUBLE_EQ(object.value("refreshTokenExpiresAt").toDouble(), 63113904000.0) << "4001-01-01, the distant future";

    const std::optional<CloudTokenSet> loaded = f.store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(*loaded == sampleTokens()) << "the three dates come back to the millisecond";
}

TEST(AuthSessionStore, AbsentItemsLoadAsNothingAndClearingTwiceSucceeds)
{
    Fixture f;
    EXPECT_EQ(f.store.load(), std::nullopt);
    EXPECT_NO_THROW(f.store.clear());

    f.store.save(sampleTokens());
    f.store.clear();
    EXPECT_EQ(f.item(), std::nullopt);
    EXPECT_EQ(f.store.load(), std::nullopt);
}

TEST(AuthSessionStore, ReadsItemsWrittenByOthersAndIgnoresExtraKeys)
{
    Fixture f;
    f.putItem(R"({"userID":"u","provider":"password","accessToken":"a","refreshToken":"r","issuedAt":0,
                  "accessTokenExpiresAt":3600.5,"refreshTokenExpiresAt":-1,"sessionID":"s","extra":{"x":1}})");
    const CloudTokenSet expected{"u", "password", "a", "r", utc(2001, 1, 1, 0, 0, 0), utc(2001, 1, 1, 1, 0, 0, 500),
                                 utc(2000, 12, 31, 23, 59, 59)};
    EXPECT_TRUE(f.store.load() == expected);
}

TEST(AuthSessionStore, ADamagedItemFailsTheLoadAndStaysInPlace)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString path;
    };
    const Case cases[] = {
        {"missing key",
         R"({"userID":"u","provider":"p","accessToken":"a","refreshToken":"r","issuedAt":1,"accessTokenExpiresAt":2})",
         "$.refreshTokenExpiresAt"},
        {"null value",
         R"({"userID":null,"provider":"p","accessToken":"a","refreshToken":"r","issuedAt":1,"accessTokenExpiresAt":2,"refreshTokenExpiresAt":3})",
         "$.userID"},
        {"date as text",
         R"({"userID":"u","provider":"p","accessToken":"a","refreshToken":"r","issuedAt":"2026-01-01T00:00:00Z","accessTokenExpiresAt":2,"refreshTokenExpiresAt":3})",
         "$.issuedAt"},
        {"not JSON", "\x01\x02 not json", "$"},
        {"not an object", "[]", "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.putItem(c.bytes);
        try {
            (void)f.store.load();
            ADD_FAILURE() << "a damaged item loaded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.path(), c.path);
        }
        EXPECT_EQ(f.item(), c.bytes) << "the item is neither deleted nor repaired";
    }
}

TEST(AuthSessionStore, KeychainFailuresArePassedOn)
{
    const KeychainClient failing{
        [](const QString&, const QString&) -> std::optional<QByteArray> { throw KeychainClientError(-25291); },
        [](const QByteArray&, const QString&, const QString&) { throw KeychainClientError(-25299); },
        [](const QString&, const QString&) { throw KeychainClientError(-128); },
    };
    const AuthSessionStore store{"svc", "acct", failing};
    EXPECT_THROW(store.load(), KeychainClientError);
    try {
        store.save(sampleTokens());
        ADD_FAILURE();
    } catch (const KeychainClientError& error) {
        EXPECT_EQ(error.status(), -25299);
    }
    EXPECT_THROW(store.clear(), KeychainClientError);
}

} // namespace auth_session_store_tests
