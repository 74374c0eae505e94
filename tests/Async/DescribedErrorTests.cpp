/*
 * Checks that describeFailure turns any captured exception into a single line, that a cloud client
 * error can be caught as a DescribedError, and that UuidSource gives counted identifiers shared by
 * copies or random live ones.
 */
#include "Async/DescribedError.h"
#include "Async/UuidSource.h"

#include "Models/JsonPath.h"
#include "Networking/CloudAPIClient.h"
#include "Sidecar/SidecarAPIError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace described_error_tests {

TEST(DescribeFailure, DescribesEveryKindOfCapturedFailureInOneLine)
{
    struct Case {
        const char* label;
        std::exception_ptr error;
        QString expected;
    };
    const std::vector<Case> cases{
        {"an engine status", std::make_exception_ptr(SidecarAPIError::httpError(404)),
         QStringLiteral("Sidecar returned HTTP 404")},
        {"a decoding failure", std::make_exception_ptr(json::DecodingError(QStringLiteral("$.id"), QStringLiteral("expected a string"))),
         QStringLiteral("expected a string at $.id")},
        {"a cloud transport failure",
         std::make_exception_ptr(CloudAPIClient::TransportError(QNetworkReply::ConnectionRefusedError,
                                                                QStringLiteral("Connection refused"))),
         QStringLiteral("Connection refused")},
        {"a cancellation", std::make_exception_ptr(CancellationError()), QStringLiteral("cancelled")},
        {"a standard exception", std::make_exception_ptr(std::runtime_error("disk full")), QStringLiteral("disk full")},
        {"anything else", std::make_exception_ptr(42), QStringLiteral("an unknown failure")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(describeFailure(c.error), c.expected);
    }
}

TEST(DescribeFailure, OurErrorsAreCaughtAsOneBase)
{
    try {
        throw CloudAPIClient::InvalidCredentialError();
    } catch (const DescribedError& error) {
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("The cloud token cannot be sent")));
        // what() carries the full description, including the reason after the colon.
        EXPECT_STREQ(error.what(), "The cloud token cannot be sent: it contains line breaks or control characters.");
    }
}

TEST(UuidSource, CountingGivesNumberedIdentifiersSharedByCopies)
{
    const UuidSource source = UuidSource::counting();
    // The copy shares the source's counter: the source gives 1, the copy then gives 2, and a fresh
    // counting() starts again at 1.
    const UuidSource copy = source;
    EXPECT_EQ(source(), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000001")));
    EXPECT_EQ(copy(), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000002")));
    EXPECT_EQ(UuidSource::counting()(), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000001")));
}

TEST(UuidSource, LiveGivesDistinctRandomIdentifiers)
{
    const UuidSource source = UuidSource::live();
    const QUuid a = source();
    EXPECT_NE(a, source());
    // Live identifiers are random, version 4, UUIDs.
    EXPECT_EQ(a.version(), QUuid::Random);
}

} // namespace described_error_tests
