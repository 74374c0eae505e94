/*
 * Checks that a provider-key reveal response round-trips with its key values intact, while
 * testing_describe's dump and diff replace every key with <redacted> and still show provider
 * names.
 */
#include "Models/Cloud/CloudEndpointTypes+ProviderKeys.h"
#include "CloudWireTesting.h"

#include <gtest/gtest.h>

namespace provider_key_models_tests {

namespace {

TEST(ProviderKeyModels, ARevealedKeyDecodesWholeButNeverPrints)
{
    const char* document = R"({"providers":[{"provider":"z-ai","key":"sk-revealed-1"},{"provider":"exa","key":"sk-revealed-2"}]})";
    const ProviderKeyRevealResponse expected{{{QStringLiteral("z-ai"), QStringLiteral("sk-revealed-1")},
                                              {QStringLiteral("exa"), QStringLiteral("sk-revealed-2")}}};
    cloudtest::expectCanonical("reveal", document, expected);

    ProviderKeyRevealResponse other = expected;
    // Only the second key changes, so the diff has a real difference to report, yet neither key
    // value may appear in it.
    other.providers[1].key = QStringLiteral("sk-revealed-3");
    const QString dump = testing_describe::describe(expected);
    const QString difference = testing_describe::diff(expected, other);
    for (const QString& text : {dump, difference}) {
        EXPECT_FALSE(text.contains(QStringLiteral("sk-revealed"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("<redacted>"))) << text.toStdString();
    }
    EXPECT_TRUE(dump.contains(QStringLiteral("z-ai"))) << dump.toStdString();
}

} // namespace

} // namespace provider_key_models_tests
