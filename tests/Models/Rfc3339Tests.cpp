#include "Models/Rfc3339.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace rfc3339_tests {

// What parse accepts, format must write back in a form parse accepts again, at the same instant.
TEST(Rfc3339, InstantsBeyondFourDigitYearsAreRefused)
{
    struct Case {
        const char* text;
        const char* utc; // nullptr: refused
    };
    const Case cases[] = {
        {"0001-01-01T00:30:00+01:00", nullptr}, // year 0 in UTC
        {"0001-01-01T00:00:00+00:01", nullptr},
        {"9999-12-31T23:30:00-01:00", nullptr}, // year 10000 in UTC
        {"9999-12-31T23:59:59.999-00:01", nullptr},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
        {"0001-01-01T01:00:00+01:00", "0001-01-01T00:00:00.000Z"},
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
        {"9999-12-31T22:59:59-01:00", "9999-12-31T23:59:59.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = rfc3339::parse(QString::fromLatin1(c.text));
        if (!c.utc) {
            EXPECT_FALSE(parsed.has_value()) << parsed->toString(Qt::ISODateWithMs).toStdString();
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        const QString written = rfc3339::format(*parsed);
        EXPECT_EQ(written, QString::fromLatin1(c.utc));
        const auto again = rfc3339::parse(written);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->toMSecsSinceEpoch(), parsed->toMSecsSinceEpoch());
    }
}

} // namespace rfc3339_tests
