#include "Observability/TelemetryScrubber.h"

#include <gtest/gtest.h>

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
