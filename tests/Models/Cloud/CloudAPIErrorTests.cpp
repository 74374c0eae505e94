/*
 * Checks how CloudAPIError turns each failure case into text: the description, what(), the
 * server's error code and the stored payload. The first test runs a table of factory calls against
 * expected descriptions and codes. The second feeds hostile or oversized bodies to httpStatus and
 * checks that the shown message is flattened and capped while the kept body stays untouched. The
 * third covers equality, httpStatusCode and catching the error as a std::exception. Each table
 * loop compares description() and what() with the same string, so the two must not drift apart.
 */
#include "Networking/CloudAPIError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cloud_api_error_tests {

namespace {

// Renders an optional code as a quoted string or as "absent". A failure message then tells an
// empty code apart from a missing one, and EXPECT_EQ compares plain std::string without needing a
// printer for std::optional<QString>.
std::string describe(const std::optional<QString>& code)
{
    return code ? "\"" + code->toStdString() + "\"" : "absent";
}

} // namespace

TEST(CloudAPIError, DescriptionsAndServerCodes)
{
    const QString html = QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>\n");
    // The "error" field here is a number, not text, so no server code is read and the description
    // shows the whole body instead.
    const QString numberBody = QStringLiteral(R"({"error":400,"detail":"bad"})");
    // Only whitespace, which trims to nothing, so the description falls back to the status-only
    // sentence.
    const QString blanks = QStringLiteral("   \n");
    struct Case {
        CloudAPIError error;
        QString description;
        std::optional<QString> serverErrorCode;
    };
    // Rules the table pins down. A 401 gets the sign-in sentence with or without a code. A string
    // "error" key supplies both the code and the shown suffix, even with other keys beside it. An
    // empty "error" string yields a present but empty code and no suffix. A non-object body, or an
    // object whose "error" is not a string, yields no code and is shown as text. A blank body ends
    // the sentence at the status.
    const Case cases[] = {
        {CloudAPIError::httpStatus(401, QStringLiteral(R"({"error":"invalid_credentials"})")),
         QStringLiteral("Cloud session is not authorized. Sign in again."), QStringLiteral("invalid_credentials")},
        {CloudAPIError::httpStatus(401, QString()), QStringLiteral("Cloud session is not authorized. Sign in again."),
         std::nullopt},
        {CloudAPIError::httpStatus(404, QStringLiteral(R"({"error":"not_found"})")),
         QStringLiteral("Cloud API request failed with status 404: not_found"), QStringLiteral("not_found")},
        {CloudAPIError::httpStatus(500, QString()), QStringLiteral("Cloud API request failed with status 500."),
         std::nullopt},
        {CloudAPIError::httpStatus(422, QStringLiteral(R"({"error":""})")),
         QStringLiteral("Cloud API request failed with status 422."), QString()},
        {CloudAPIError::httpStatus(400, numberBody), QStringLiteral("Cloud API request failed with status 400: ") + numberBody,
         std::nullopt},
        // A proxy's page shows as its text on one line, never as markup.
        {CloudAPIError::httpStatus(502, html), QStringLiteral("Cloud API request failed with status 502: 502 Bad Gateway"),
         std::nullopt},
        {CloudAPIError::httpStatus(503, blanks), QStringLiteral("Cloud API request failed with status 503."),
         std::nullopt},
        {CloudAPIError::httpStatus(409, QStringLiteral(R"({"error":"weak_password","minLength":12,"hint":"longer"})")),
         QStringLiteral("Cloud API request failed with status 409: weak_password"), QStringLiteral("weak_password")},
        {CloudAPIError::httpStatus(409, QStringLiteral("Interactive magic-link confirmation is required.")),
         QStringLiteral("Cloud API request failed with status 409: Interactive magic-link confirmation is required."),
         std::nullopt},
        {CloudAPIError::httpStatus(400, QStringLiteral(R"(["error","x"])")),
         QStringLiteral(R"(Cloud API request failed with status 400: ["error","x"])"), std::nullopt},
        {CloudAPIError::invalidURL(QStringLiteral("v1/plans")), QStringLiteral("Invalid cloud API URL for path v1/plans."),
         std::nullopt},
        {CloudAPIError::invalidURL(QString()), QStringLiteral("Invalid cloud API URL for path ."), std::nullopt},
        {CloudAPIError::invalidResponse(), QStringLiteral("Cloud API returned a non-HTTP response."), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        EXPECT_EQ(c.error.description().toStdString(), c.description.toStdString());
        EXPECT_EQ(std::string(c.error.what()), c.description.toStdString());
        EXPECT_EQ(describe(c.error.serverErrorCode()), describe(c.serverErrorCode));
    }
}

TEST(CloudAPIError, TheDescriptionShowsAServerMessageFlatAndShortButTheErrorKeepsItWhole)
{
    // Descriptions reach banners, logs and telemetry: a proxy's page or a huge body must not.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>Bad gateway</title>\n"
                                        "<style>body { font: 12px sans-serif; }\n h1 { color: red; }</style>"
                                        "<script>var tracking = 'x';</script></head>\n<body>\n  <h1>Bad&nbsp;gateway</h1>"
                                        "<!-- upstream: 10.0.0.7 -->\n  <p>The upstream &amp; its mirror are down.</p>\n"
                                        "</body></html>")
                         + QString(5000, QLatin1Char(' '));
    // 2007 characters, so it is cut: left(299) keeps 299 and the ellipsis U+2026 makes 300, the
    // cap that EXPECT_LE checks below.
    const QString huge = QStringLiteral("error: ") + QString(2000, QLatin1Char('x'));
    // Expected "first line second [31m line": runs of CR, LF and tab collapse to single spaces,
    // the escape character itself is dropped while the visible "[31m" stays, and the trailing
    // newlines vanish.
    const QString lines = QStringLiteral("first line\r\n\tsecond\x1b[31m line\n\n");
    // The code itself is 1000 characters and is cut the same way, so a long code cannot slip past
    // the limit through the code path.
    const QString longCode = QStringLiteral(R"({"error":")") + QString(1000, QLatin1Char('c')) + QStringLiteral(R"("})");
    const QString prefix = QStringLiteral("Cloud API request failed with status 502: ");
    struct Case {
        const char* name;
        QString body;
        QString shown; // what follows the prefix
    };
    const Case cases[] = {
        {"an HTML page", page, QStringLiteral("Bad gateway Bad gateway The upstream & its mirror are down.")},
        {"a huge text", huge, huge.left(299) + QChar(0x2026)},
        {"lines and control characters", lines, QStringLiteral("first line second [31m line")},
        {"a huge error code", longCode, QString(299, QLatin1Char('c')) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudAPIError error = CloudAPIError::httpStatus(502, c.body);
        EXPECT_EQ(error.description().toStdString(), (prefix + c.shown).toStdString());
        EXPECT_LE(error.description().size(), prefix.size() + 300);
        // The cap applies only to the description; the HttpStatus payload read through std::get
        // keeps the body exactly as given.
        EXPECT_EQ(std::get<CloudAPIError::HttpStatus>(error.value()).body, c.body);
    }
    // A character outside the basic plane is never split at the cut.
    const QString emoji = QString(298, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QString(10, QLatin1Char('b'));
    // The 298 'a' are followed by U+1F600, which takes two UTF-16 units at indices 298 and 299. A
    // cut at 299 would leave a lone high surrogate, so the expected text drops the whole emoji and
    // ends with 298 'a' plus the ellipsis.
    const QString shown = CloudAPIError::httpStatus(500, emoji).description();
    EXPECT_TRUE(shown.endsWith(QString(298, QLatin1Char('a')) + QChar(0x2026)));
}

TEST(CloudAPIError, EqualityComparesCaseAndPayload)
{
    const auto a500 = CloudAPIError::httpStatus(500, QStringLiteral("a"));
    EXPECT_TRUE(a500 == CloudAPIError::httpStatus(500, QStringLiteral("a")));
    EXPECT_FALSE(a500 == CloudAPIError::httpStatus(500, QStringLiteral("b")));
    EXPECT_FALSE(a500 == CloudAPIError::httpStatus(501, QStringLiteral("a")));
    EXPECT_TRUE(CloudAPIError::invalidResponse() == CloudAPIError::invalidResponse());
    // The payload text is the same, but equality checks the case too, so invalidURL does not equal
    // an httpStatus error even with status 0.
    EXPECT_FALSE(CloudAPIError::invalidURL(QStringLiteral("a")) == CloudAPIError::httpStatus(0, QStringLiteral("a")));
    EXPECT_FALSE(CloudAPIError::invalidURL(QStringLiteral("v1/a")) == CloudAPIError::invalidURL(QStringLiteral("v1/b")));

    EXPECT_EQ(a500.httpStatusCode(), 500);
    // invalidResponse carries no HTTP status, so httpStatusCode returns an empty optional.
    EXPECT_FALSE(CloudAPIError::invalidResponse().httpStatusCode().has_value());

    // Thrown and caught as any other failure.
    try {
        // Catching by std::exception shows the type derives from it, and what() yields the same
        // description text.
        throw CloudAPIError::httpStatus(404, QStringLiteral(R"({"error":"not_found"})"));
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Cloud API request failed with status 404: not_found");
    }
}

} // namespace cloud_api_error_tests
