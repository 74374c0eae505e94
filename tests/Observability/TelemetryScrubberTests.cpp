#include "Observability/TelemetryScrubber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace telemetry_scrubber_tests {

TEST(TelemetryScrubber, FiltersCredentialShapedTextAndKeepsTheRest)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain words stay", "plain words stay"},
        {"Authorization: Bearer abc.def-ghi", "Authorization: Bearer [Filtered]"},
        {"basic dXNlcjpwYXNzd29yZA==", "basic [Filtered]"},
        {"https://me:pw@host/x", "https://me:[Filtered]@host/x"},
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl end", "jwt [Filtered] end"},
        {"key sk-proj-abcdefgh12345678 used", "key [Filtered] used"},
        {"gemini AIzaSyA1234567890abcdefghijklmnopqrs", "gemini [Filtered]"},
        {"zai 0123456789abcdef0123456789abcdef.AbCdEfGh12345678 used", "zai [Filtered] used"},
        {"zai 0123456789abcdef0123456789abcdef.AbCdEfGh", "zai [Filtered]"},
        {"file 0123456789abcdef0123456789abcdef.json", "file [Filtered].json"},
        {"session ses_3f2a9c1b7e4dFq8Lk2Mn0Pz1", "session ses_3f2a9c1b7e4dFq8Lk2Mn0Pz1"},
        {"id 123e4567-e89b-12d3-a456-426614174000", "id 123e4567-e89b-12d3-a456-426614174000"},
        {"/home/me/projects/some-very-long-package-name-with-dashes1/src", "/home/me/projects/some-very-long-package-name-with-dashes1/src"},
        {"Проект Сайт", "Проект Сайт"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryScrubber::scrubText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    for (const char* key : {"accessToken", "refresh_token", "password", "apiKey", "api_key", "providerKey", "key", "Authorization",
                            "client_secret", "Cookie", "dsn"})
        EXPECT_TRUE(TelemetryScrubber::isSensitiveKey(key)) << key;
    for (const char* key : {"tokens", "tokenCount", "provider", "status", "count", "category", "session"})
        EXPECT_FALSE(TelemetryScrubber::isSensitiveKey(key)) << key;

    const QVariantMap nested{{"outer", QVariantMap{{"password", "p"}, {"list", QVariantList{"Bearer abcdefgh", 3}}}}};
    const QVariantMap expected{{"outer", QVariantMap{{"password", "[Filtered]"}, {"list", QVariantList{"Bearer [Filtered]", 3}}}}};
    EXPECT_EQ(TelemetryScrubber::scrubMap(nested), expected);
}

TEST(TelemetryScrubber, FiltersTheCredentialAfterEveryAuthorizationSchemeWord)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Authorization: Bearer Bearer abc.def", "Authorization: Bearer Bearer [Filtered]"},
        {"bearer BEARER BeArEr abc", "bearer BEARER BeArEr [Filtered]"},
        {"Basic Basic dXNlcjpwYXNz", "Basic Basic [Filtered]"},
        {"Authorization: Token 9944b09199c62bcf", "Authorization: Token [Filtered]"},
        {"TOKEN abc123", "TOKEN [Filtered]"},
        {"token ghp_x", "token [Filtered]"},
        {"Token Bearer abc", "Token Bearer [Filtered]"},
        {"Bearer token abc", "Bearer token [Filtered]"},
        {"Bearer\tabc", "Bearer\t[Filtered]"},
        {"Bearer\nabc then text", "Bearer\n[Filtered] then text"},
        {"Bearer Bearer", "Bearer [Filtered]"},
        {"Bearer abc, Bearer def", "Bearer [Filtered], Bearer [Filtered]"},
        {"Bearer Token , then Bearer abc", "Bearer Token , then Bearer [Filtered]"},
        // "token" is a word too: a lowercase word after it is text.
        {"token limit reached", "token limit reached"},
        {"token token", "token token"},
        {"max tokens 4096", "max tokens 4096"},
        {"Bearers abc", "Bearers abc"},
        {"unBearer abc", "unBearer abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryScrubber::scrubText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TelemetryScrubber, HalfASurrogatePairIsMendedAndTheTextStillScrubbed)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const QChar mended(QChar::ReplacementCharacter);
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QString(high) + " Bearer abc.def", QString(mended) + " Bearer [Filtered]"},
        {"Bearer abc.def " + QString(high), "Bearer [Filtered] " + QString(mended)},
        {QString(low) + " https://me:pw@host/x", QString(mended) + " https://me:[Filtered]@host/x"},
        {QString(low) + QString(high) + " eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl",
         QString(mended) + QString(mended) + " [Filtered]"},
        {"key sk-proj-abcdefgh12345678" + QString(high) + "x", "key [Filtered]" + QString(mended) + "x"},
        {QString(high) + "0123456789abcdef0123456789abcdef", QString(mended) + "[Filtered]"},
        {QString(high) + QString(low) + " Bearer abc", QString(high) + QString(low) + " Bearer [Filtered]"},
        {QString(high) + QString(low) + " plain", QString(high) + QString(low) + " plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryScrubber::scrubText(c.in), c.out) << c.in.toStdString();

    EXPECT_TRUE(TelemetryScrubber::isSensitiveKey("api_key" + QString(high)));
    EXPECT_TRUE(TelemetryScrubber::isSensitiveKey(QString(low) + "accessToken"));
}

// Every text of an event may come from outside; none may leave unscrubbed or as broken text.
TEST(TelemetryScrubber, AnEventWhoseTextsHoldHalfSurrogatesLeavesScrubbedAndWellFormed)
{
    const QString half(QChar(0xD83D));
    const QString secret = "Bearer abc.def" + half;
    CrashReportEvent event;
    event.eventId = "0123" + half;
    event.message = secret;
    event.exception = CrashReportException{"Type" + half, secret};
    event.release = "macos@1" + half;
    event.environment = "production" + half;
    event.tags = {{"tag" + half, secret}, {"api_key" + half, "plain"}};
    event.contexts = {{"ctx" + half, QVariantMap{{"k" + half, secret}}}, {"password" + half, QVariantMap{{"v", "p"}}}};
    event.user = CrashReportUser{"user" + half, "me" + half, "name" + half, "::1" + half, QVariantMap{{"note" + half, secret}}};
    CrashReportBreadcrumb crumb;
    crumb.category = "sse" + half;
    crumb.message = secret;
    crumb.data = QVariantMap{{"list" + half, QVariantList{secret, QStringList{secret}}}};
    event.breadcrumbs = {crumb};
    event.stackFrames = {"0x1" + half};

    const QByteArray json = QJsonDocument(TelemetryScrubber::scrub(event).toJson()).toJson(QJsonDocument::Compact);
    EXPECT_FALSE(json.contains("abc.def")) << json.constData();
    EXPECT_FALSE(json.contains("\"plain\"")) << json.constData();
    EXPECT_FALSE(json.contains("\"p\"")) << json.constData();
    EXPECT_FALSE(QRegularExpression("\\\\u[dD][89a-fA-F]").match(QString::fromUtf8(json)).hasMatch()) << json.constData();
    EXPECT_EQ(QString::fromUtf8(json).toUtf8(), json) << "valid UTF-8 throughout";
}

// Values that are not text in memory leave as text: they are scrubbed as what they will be.
TEST(TelemetryScrubber, BytesUrlsAndJsonValuesAreScrubbedInTheFormTheyLeaveIn)
{
    const QVariantMap data{
        {"body", QByteArray("Bearer abc.def")},
        {"url", QUrl("https://me:pw@host/x")},
        {"hash", QVariantHash{{"password", "p"}, {"note", "Bearer abc"}}},
        {"json", QJsonObject{{"apiKey", "k"}, {"list", QJsonArray{"Bearer abc", 3}}}},
        {"count", 3},
        {"flag", true},
    };
    const QJsonObject expected{
        {"body", "Bearer [Filtered]"},
        {"url", "https://me:[Filtered]@host/x"},
        {"hash", QJsonObject{{"password", "[Filtered]"}, {"note", "Bearer [Filtered]"}}},
        {"json", QJsonObject{{"apiKey", "[Filtered]"}, {"list", QJsonArray{"Bearer [Filtered]", 3}}}},
        {"count", 3},
        {"flag", true},
    };
    EXPECT_EQ(QJsonObject::fromVariantMap(TelemetryScrubber::scrubMap(data)), expected);
}

// Input shaped against each rule (a match may start at every unit, none completes) keeps its
// plain part and still loses the credential after it.
TEST(TelemetryScrubber, LongAdversarialTextIsScrubbedWhole)
{
    const QString half(QChar(0xD83D));
    const struct {
        QString unit;
        QString unitOut;
        QString tail;
        QString tailOut;
    } cases[] = {
        {"Bearer ", "Bearer ", "abc.def", "[Filtered]"},
        {"://a:b", "://a:b", " https://me:pw@host", " https://me:[Filtered]@host"},
        {"eyJ-", "eyJ-", " eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", " [Filtered]"},
        {"sk-1234 ", "sk-1234 ", "sk-proj-abcdefgh12345678", "[Filtered]"},
        {"abcdefghij-", "abcdefghij-", " 0123456789abcdef0123456789abcdef", " [Filtered]"},
        {"x" + half, "x" + QString(QChar(QChar::ReplacementCharacter)), " Bearer abc", " Bearer [Filtered]"},
    };
    constexpr qsizetype length = 64 * 1024;
    for (const auto& c : cases) {
        const qsizetype count = length / c.unit.size();
        EXPECT_EQ(TelemetryScrubber::scrubText(c.unit.repeated(count) + c.tail), c.unitOut.repeated(count) + c.tailOut)
            << c.unit.toStdString();
    }
    // A random run with many dotted parts after it goes whole.
    const QString dotted = "0123456789abcdef0123456789abcdef" + QString(".abcdefgh").repeated(length / 9) + ".json";
    EXPECT_EQ(TelemetryScrubber::scrubText("key " + dotted + " end"), "key [Filtered].json end");
}

} // namespace telemetry_scrubber_tests
