/*
 * Checks the plain data contracts of the sidecar layer without launching an engine. It covers how
 * a launch configuration derives its boot arguments and Basic authorization header, and how
 * configuration, runtime descriptor, health response and health snapshot round-trip through the
 * json helpers. It also checks which missing or invalid fields make decoding throw, the text each
 * bootstrap error factory produces, and that the client's test value refuses every start.
 * sampleConfiguration supplies one filled-in configuration that the first two tests copy and then
 * vary.
 */
#include "Models/SidecarBootstrapError.h"
#include "Models/SidecarHealthResponse.h"
#include "Models/SidecarHealthSnapshot.h"
#include "Models/SidecarLaunchConfiguration.h"
#include "Models/SidecarRuntimeDescriptor.h"
#include "Sidecar/SidecarClient.h"
#include "SidecarTestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace sidecar_runtime_contract_tests {

using sidecar_test::run;

namespace {

// Leaves preferredPort unset, so requestedPort reads 0 and the JSON form omits that key; every
// other field the round trip compares gets a value here.
SidecarLaunchConfiguration sampleConfiguration()
{
    SidecarLaunchConfiguration c;
    c.executablePath = QStringLiteral("/opt/app/Resources/opencode");
    c.arguments = {QStringLiteral("serve")};
    c.workingDirectory = QStringLiteral("/home/u/project");
    c.hostname = QStringLiteral("127.0.0.1");
    c.username = QStringLiteral("queltcode");
    c.launchToken = QStringLiteral("secret-token");
    c.healthcheckPath = QStringLiteral("/global/health");
    c.environment = {{QStringLiteral("OPENCODE_SERVER_USERNAME"), QStringLiteral("queltcode")}};
    return c;
}

} // namespace

TEST(SidecarLaunchConfiguration, DerivedValues)
{
    SidecarLaunchConfiguration c = sampleConfiguration();
    // Unset preferred port means 0 is both requested and passed on as "--port 0"; assigning 8080
    // changes only that final argument.
    EXPECT_EQ(c.requestedPort(), 0);
    // The configured arguments come first, then the hostname flag and the port flag, in that
    // order.
    EXPECT_EQ(c.bootArguments(), (QStringList{"serve", "--hostname", "127.0.0.1", "--port", "0"}));
    c.preferredPort = 8080;
    EXPECT_EQ(c.bootArguments(), (QStringList{"serve", "--hostname", "127.0.0.1", "--port", "8080"}));
    // "queltcode:secret-token"
    EXPECT_TRUE(c.basicAuthorizationHeader() == QStringLiteral("Basic cXVlbHRjb2RlOnNlY3JldC10b2tlbg=="));
    // An empty token still yields a Basic header, one that differs from the header above, so
    // clearing the token changes the credentials rather than dropping the header.
    c.launchToken.clear();
    EXPECT_TRUE(c.basicAuthorizationHeader() == QStringLiteral("Basic cXVlbHRjb2RlOg=="));
}

TEST(SidecarLaunchConfiguration, JsonRoundTripLeavesAbsentPortOut)
{
    SidecarLaunchConfiguration c = sampleConfiguration();
    const QJsonObject object = json::toJson(c).toObject();
    // Eleven keys with preferredPort unset; setting it adds exactly one key, giving 12. Changing
    // the interval to 1234 adds none, so the interval key is written in both cases.
    EXPECT_EQ(object.size(), 11);
    EXPECT_FALSE(object.contains("preferredPort"));
    EXPECT_TRUE(json::decodeValue<SidecarLaunchConfiguration>(object) == c);
    c.preferredPort = 4096;
    c.healthcheckIntervalMilliseconds = 1234;
    const QJsonObject withPort = json::toJson(c).toObject();
    EXPECT_EQ(withPort.size(), 12);
    EXPECT_TRUE(json::decodeValue<SidecarLaunchConfiguration>(withPort) == c);

    // A missing required key and a negative interval both make decoding throw json::DecodingError
    // instead of falling back to a default.
    QJsonObject missing = withPort;
    missing.remove("healthcheckPath");
    EXPECT_THROW(json::decodeValue<SidecarLaunchConfiguration>(missing), json::DecodingError);
    QJsonObject negative = withPort;
    negative["healthcheckIntervalMilliseconds"] = -1;
    EXPECT_THROW(json::decodeValue<SidecarLaunchConfiguration>(negative), json::DecodingError);
}

TEST(SidecarRuntimeDescriptor, JsonWithAndWithoutPid)
{
    SidecarRuntimeDescriptor d;
    d.hostname = QStringLiteral("127.0.0.1");
    d.port = 4096;
    d.baseURL = QUrl(QStringLiteral("http://127.0.0.1:4096"));
    d.startedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc());
    d.apiVersion = QStringLiteral("1.17.19");
    d.authHeader = QStringLiteral("Basic abc");
    const QJsonObject object = json::toJson(d).toObject();
    // pid behaves like preferredPort: it is left out while unset and written as a plain number
    // once set, and equality survives both round trips. port, by contrast, is required, so
    // removing it throws.
    EXPECT_FALSE(object.contains("pid"));
    EXPECT_TRUE(json::decodeValue<SidecarRuntimeDescriptor>(object) == d);

    d.pid = 4242;
    const QJsonObject withPid = json::toJson(d).toObject();
    EXPECT_EQ(withPid.value("pid").toInt(), 4242);
    EXPECT_TRUE(json::decodeValue<SidecarRuntimeDescriptor>(withPid) == d);

    QJsonObject noPort = withPid;
    noPort.remove("port");
    EXPECT_THROW(json::decodeValue<SidecarRuntimeDescriptor>(noPort), json::DecodingError);
}

TEST(SidecarHealthResponse, Decoding)
{
    // Unknown keys such as "extra" are ignored, but both fields are required and healthy must be a
    // boolean. A missing version, a string "yes", a missing healthy, a top-level array and
    // unparsable text all throw.
    const auto healthy = json::decode<SidecarHealthResponse>(R"({"healthy":true,"version":"1.17.19","extra":1})");
    EXPECT_TRUE(healthy.healthy);
    EXPECT_EQ(healthy.version, QStringLiteral("1.17.19"));
    for (const char* body : {R"({"healthy":true})", R"({"healthy":"yes","version":"1"})", R"({"version":"1"})", "[]",
                             "not json"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(json::decode<SidecarHealthResponse>(body), json::DecodingError);
    }
    // Encoding produces compact JSON with no spaces; the expected bytes list healthy before
    // version.
    EXPECT_EQ(json::encode(SidecarHealthResponse{true, QStringLiteral("2")}), QByteArray(R"({"healthy":true,"version":"2"})"));
}

TEST(SidecarBootstrapError, DescriptionsAndEquality)
{
    using E = SidecarBootstrapError;
    // Each factory puts its kind's fixed sentence before the given text; what() must return the
    // same characters as description(), as a C string.
    const struct {
        E error;
        const char* description;
    } cases[] = {
        {E::workspaceNotFound(QStringLiteral("/tmp/x")), "Unable to locate QueltCode workspace from /tmp/x."},
        {E::startupTimedOut(QStringLiteral("late")), "Sidecar startup timed out. late"},
        {E::failedToParseRuntimeURL(QStringLiteral("Awaiting sidecar output.")),
         "Sidecar started but did not report a valid listening URL. Last line: Awaiting sidecar output."},
        {E::processExited(QStringLiteral("boom")), "Sidecar exited before becoming healthy. boom"},
        {E::processLaunchFailed(QStringLiteral("no file")), "Failed to launch sidecar process. no file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.description));
        EXPECT_STREQ(c.error.what(), c.description);
    }
    // Equality compares kind and text together: the same kind with other text differs, and so does
    // the same text under another kind.
    EXPECT_FALSE(E::startupTimedOut(QStringLiteral("a")) == E::startupTimedOut(QStringLiteral("b")));
    EXPECT_FALSE(E::startupTimedOut(QStringLiteral("a")) == E::processExited(QStringLiteral("a")));
    EXPECT_TRUE(E::startupTimedOut(QStringLiteral("a")) == E::startupTimedOut(QStringLiteral("a")));
}

TEST(SidecarHealthSnapshot, StatusReadsOnlyExactRawValues)
{
    // Raw values match case-sensitively: "ready" decodes, while "Ready" gives an empty optional
    // rather than throwing.
    EXPECT_EQ(json::fromString<SidecarHealthSnapshot::Status>(u"ready"), SidecarHealthSnapshot::Status::ready);
    EXPECT_FALSE(json::fromString<SidecarHealthSnapshot::Status>(u"Ready").has_value());
    // Status degraded, message "slow", no port and 3 in the last field; the status encodes as its
    // raw string and the empty port key is left out of the JSON.
    SidecarHealthSnapshot snapshot{SidecarHealthSnapshot::Status::degraded, QStringLiteral("slow"), std::nullopt, 3};
    const QJsonObject object = json::toJson(snapshot).toObject();
    EXPECT_EQ(object.value("status").toString(), QStringLiteral("degraded"));
    EXPECT_FALSE(object.contains("port"));
    EXPECT_TRUE(json::decodeValue<SidecarHealthSnapshot>(object) == snapshot);
}

TEST(SidecarClient, TestValueRefusesEveryStart)
{
    // The test client's default configuration runs /usr/bin/env with "true", carries a
    // 10-character launch token, no extra environment and a retry budget of 5.
    const SidecarClient client = SidecarClient::test();
    const SidecarLaunchConfiguration c = client.makeDefaultConfiguration();
    EXPECT_EQ(c.executablePath, QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(c.arguments, QStringList{QStringLiteral("true")});
    EXPECT_EQ(c.launchToken.size(), 10);
    EXPECT_TRUE(c.environment.empty());
    EXPECT_EQ(c.startupRetryBudget, 5);

    // Even that harmless configuration is refused: start resolves with a bootstrap error carrying
    // the launch-failure sentence instead of launching anything.
    const auto outcome = run(client.start(c, CancellationToken()));
    ASSERT_TRUE(outcome->bootstrapError().has_value());
    EXPECT_EQ(outcome->bootstrapError()->description(),
              QStringLiteral("Failed to launch sidecar process. SidecarClient.testValue is not configured."));
    // stop must still complete on a client whose start was refused.
    sidecar_test::runVoid(client.stop());
}

} // namespace sidecar_runtime_contract_tests
