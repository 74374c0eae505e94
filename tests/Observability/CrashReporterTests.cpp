#include "Observability/CrashReportClient.h"
#include "Observability/CrashReporter.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace crash_reporter_tests {

namespace {

CrashReportClient& client()
{
    return CrashReportClient::shared();
}

// Each test starts from an unconfigured reporter whose spool lives in a temporary data folder.
class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        CrashReporter::testing::reset();
        server.setFallback([](const TestHttpServer::Request&) { return TestHttpServer::json(200, "{}"); });
    }
    void TearDown() override
    {
        CrashReporter::testing::reset();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    QString endpoint() const { return server.baseUrl().resolved(QUrl("events")).toString(); }
    CrashReporter::BuildInfo build(const QString& environment = "production") const
    {
        return CrashReporter::BuildInfo{"macos", "42", "1.4", environment};
    }
    void configure() { CrashReporter::configure(endpoint(), build()); }

    QJsonObject event(int index) const
    {
        return QJsonDocument::fromJson(server.requests().at(index).body).object();
    }
    QStringList spooled() const { return QDir(CrashReporter::spoolDirectory()).entryList({"*.json"}, QDir::Files); }

    TestHttpServer server;

private:
    QTemporaryDir m_dir;
    QByteArray m_savedDataHome;
};

} // namespace

TEST_F(CrashReporterTest, UnconfiguredEveryOperationIsANoOp)
{
    CrashReporter::breadcrumb("app launch", "lifecycle", QVariantMap{{"pid", 1}});
    CrashReporter::setUser("u1", "pro");
    CrashReporter::setTag("k", "v");
    CrashReporter::captureMessage("hello", "test");
    CrashReporter::error("bad", "test");
    CrashReporter::capture(std::runtime_error("boom"), "test");
    CrashReporter::flush();

    EXPECT_FALSE(CrashReporter::testing::isConfigured());
    EXPECT_FALSE(client().isStarted());
    EXPECT_TRUE(client().breadcrumbs().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CrashReporterTest, TheTestingEnvironmentTurnsReportingOffForTheWholeProcess)
{
    CrashReporter::configure(endpoint(), build("Testing"));
    EXPECT_TRUE(CrashReporter::testing::isConfigured());
    EXPECT_FALSE(CrashReporter::testing::isEnabled());
    EXPECT_FALSE(client().isStarted());

    CrashReporter::configure(endpoint(), build("production"));
    EXPECT_FALSE(CrashReporter::testing::isEnabled()) << "only the first configure counts";
    CrashReporter::captureMessage("hello", "test");
    CrashReporter::flush();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CrashReporterTest, AnEmptyEndpointStartsNothing)
{
    CrashReporter::configure("", build());
    CrashReporter::breadcrumb("note", "test");
    CrashReporter::captureMessage("hello", "test");
    CrashReporter::flush();
    EXPECT_FALSE(client().isStarted());
    EXPECT_TRUE(client().breadcrumbs().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(CrashReporterBuildInfo, ReadsTheBuildIdentityWithItsFallbacks)
{
    using B = CrashReporter::BuildInfo;
    const QVariantMap both{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "77"}};
    const QVariantMap shortOnly{{"CFBundleShortVersionString", "1.4"}};
    const QVariantMap notText{{"CFBundleShortVersionString", 14}, {"CFBundleVersion", 77}, {"QUELT_CRASH_ENV", 1}};
    const QVariantMap withEnvironment{{"QUELT_CRASH_ENV", "staging"}};

    EXPECT_EQ(B::fromInfo(both, std::nullopt, "macos", "production"), (B{"macos", "77", "1.4", "production"}));
    EXPECT_EQ(B::fromInfo(shortOnly, std::nullopt, "macos", "production"), (B{"macos", "1.4", "1.4", "production"}));
    EXPECT_EQ(B::fromInfo({}, std::nullopt, "macos", "production"), (B{"macos", "dev", "dev", "production"}));
    EXPECT_EQ(B::fromInfo(notText, std::nullopt, "macos", "production"), (B{"macos", "dev", "dev", "production"}));
    EXPECT_EQ(B::fromInfo(withEnvironment, std::nullopt, "macos", "production").environment, QStringLiteral("staging"));
    EXPECT_EQ(B::fromInfo(withEnvironment, QString(""), "macos", "production").environment, QStringLiteral(""))
        << "a set variable wins even when empty";

    const qsizetype releaseLength = QStringLiteral(QUELT_APP_BUILD).size();
    const B bundle = B::fromBundle("macos", "production");
    EXPECT_EQ(bundle.version, QStringLiteral(QUELT_APP_VERSION));
    EXPECT_EQ(bundle.release.size(), releaseLength);

    for (const char* off : {"testing", "Testing", "TESTING"})
        EXPECT_FALSE((B{"macos", "1", "1", off}).sendsRemoteEvents()) << off;
    for (const char* on : {"", "production", "testing2", " testing"})
        EXPECT_TRUE((B{"macos", "1", "1", on}).sendsRemoteEvents()) << on;
}

TEST_F(CrashReporterTest, ConfigureTagsTheScopeAndLeavesALifecycleBreadcrumb)
{
    configure();
    ASSERT_TRUE(client().isStarted());
    const QMap<QString, QString> tags{{"platform", "macos"}, {"build.rev", "42"}, {"build.version", "1.4"}, {"build.env", "production"}};
    EXPECT_EQ(client().currentScope().tags, tags);

    const auto crumbs = client().breadcrumbs();
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].category, QStringLiteral("lifecycle"));
    EXPECT_EQ(crumbs[0].level, CrashReportLevel::info);
    EXPECT_EQ(crumbs[0].data, (QVariantMap{{"platform", "macos"}, {"release", "42"}, {"environment", "production"}}));
}

TEST_F(CrashReporterTest, AMessageIsPostedWithItsScopeBreadcrumbsAndRelease)
{
    configure();
    CrashReporter::crumb("app launch", "lifecycle", QVariantMap{{"pid", 1234}});
    CrashReporter::captureMessage("session list failed", "session", {{"status", "404"}}, CrashReporter::Level::warning);
    ASSERT_TRUE(server.waitForRequests(1));

    const auto& request = server.requests().at(0);
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/events"));
    EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));

    const QJsonObject sent = event(0);
    EXPECT_EQ(sent["message"].toObject()["formatted"].toString(), QStringLiteral("session list failed"));
    EXPECT_EQ(sent["level"].toString(), QStringLiteral("warning"));
    EXPECT_EQ(sent["release"].toString(), QStringLiteral("macos@42"));
    EXPECT_EQ(sent["environment"].toString(), QStringLiteral("production"));
    EXPECT_EQ(sent["event_id"].toString().size(), 32);
    const QJsonObject tags = sent["tags"].toObject();
    EXPECT_EQ(tags["category"].toString(), QStringLiteral("session"));
    EXPECT_EQ(tags["status"].toString(), QStringLiteral("404"));
    EXPECT_EQ(tags["build.rev"].toString(), QStringLiteral("42"));
    EXPECT_FALSE(sent["stacktrace"].toObject()["frames"].toArray().isEmpty());

    const QJsonArray crumbs = sent["breadcrumbs"].toObject()["values"].toArray();
    ASSERT_EQ(crumbs.size(), 3) << "configured, app launch, and the message itself";
    EXPECT_EQ(crumbs[1].toObject()["data"].toObject()["pid"].toInt(), 1234);
    EXPECT_EQ(crumbs[2].toObject()["message"].toString(), QStringLiteral("session list failed"));
    EXPECT_EQ(crumbs[2].toObject()["data"].toObject()["status"].toString(), QStringLiteral("404"));
    EXPECT_EQ(crumbs[2].toObject()["level"].toString(), QStringLiteral("warning"));

    EXPECT_FALSE(client().currentScope().tags.contains("status")) << "event tags stay with their event";
}

TEST_F(CrashReporterTest, ErrorsTurnTheirDataIntoTextTags)
{
    configure();
    CrashReporter::error("sync failed", "sync", QVariantMap{{"count", 3}, {"name", "abc"}});
    CrashReporter::capture(std::invalid_argument("bad folder"), "session", {{"step", "open"}});
    ASSERT_TRUE(server.waitForRequests(2));

    const QJsonObject message = event(0);
    EXPECT_EQ(message["level"].toString(), QStringLiteral("error"));
    EXPECT_EQ(message["tags"].toObject()["count"].toString(), QStringLiteral("3"));
    EXPECT_EQ(message["tags"].toObject()["name"].toString(), QStringLiteral("abc"));

    const QJsonObject failure = event(1);
    const QJsonObject exception = failure["exception"].toObject()["values"].toArray().at(0).toObject();
    EXPECT_EQ(exception["type"].toString(), QStringLiteral("std::invalid_argument"));
    EXPECT_EQ(exception["value"].toString(), QStringLiteral("bad folder"));
    EXPECT_EQ(failure["tags"].toObject()["step"].toString(), QStringLiteral("open"));
    const QJsonArray crumbs = failure["breadcrumbs"].toObject()["values"].toArray();
    EXPECT_EQ(crumbs.last().toObject()["message"].toString(), QStringLiteral("error: bad folder"));
}

TEST_F(CrashReporterTest, TheUserCarriesTheTierOverTheExtraData)
{
    configure();
    CrashReporter::setUser("u1", "pro", {{"tier", "free"}, {"plan", "team"}});
    EXPECT_EQ(client().currentScope().user->data, (QVariantMap{{"tier", "pro"}, {"plan", "team"}}));
    CrashReporter::setUser("u2", std::nullopt, {});
    EXPECT_EQ(client().currentScope().user->id, QStringLiteral("u2"));
    EXPECT_EQ(client().currentScope().user->data, std::nullopt);
    CrashReporter::clearUser();
    EXPECT_EQ(client().currentScope().user, std::nullopt);
}

TEST_F(CrashReporterTest, PersonalFieldsAndSecretsNeverLeave)
{
    configure();
    const QString key = "0123456789abcdef0123456789abcdef.AbCdEfGh12345678";
    client().setUser(CrashReportUser{"u1", "me@example.com", "me", "10.0.0.1", QVariantMap{{"tier", "pro"}, {"apiKey", "k-1"}}});
    CrashReporter::breadcrumb("saved key " + key, "provider-keys", QVariantMap{{"provider", "z-ai"}, {"key", "plain-secret"}});
    CrashReporter::setTag("authorization", "Basic dXNlcjpwYXNz");
    CrashReporter::captureMessage("request failed with Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", "cloud",
                                  {{"accessToken", "tok-123"}, {"url", "https://user:hunter2@example.com/v1"}});
    ASSERT_TRUE(server.waitForRequests(1));

    const QByteArray body = server.requests().at(0).body;
    for (const char* secret : {"me@example.com", "10.0.0.1", "k-1", "plain-secret", "dXNlcjpwYXNz", "tok-123", "hunter2",
                               "eyJzdWIiOiIxIn0"})
        EXPECT_FALSE(body.contains(secret)) << secret << " left the process";
    EXPECT_FALSE(body.contains(key.toUtf8().left(32)));
    EXPECT_FALSE(body.contains(key.toUtf8().mid(33))) << "the secret half of the key left the process";

    const QJsonObject sent = event(0);
    const QJsonObject user = sent["user"].toObject();
    EXPECT_EQ(user["id"].toString(), QStringLiteral("u1"));
    EXPECT_FALSE(user.contains("email") || user.contains("username") || user.contains("ip_address"));
    EXPECT_EQ(user["data"].toObject()["tier"].toString(), QStringLiteral("pro"));
    EXPECT_EQ(sent["tags"].toObject()["url"].toString(), QStringLiteral("https://user:[Filtered]@example.com/v1"));
    EXPECT_EQ(sent["tags"].toObject()["category"].toString(), QStringLiteral("cloud"));
}

TEST(CrashReporterBeforeSend, StripsOnlyThePersonalFieldsOfTheUser)
{
    CrashReportEvent event;
    event.eventId = "e1";
    event.message = "plain message";
    event.tags = {{"category", "auth"}};
    event.user = CrashReportUser{"u1", "me@example.com", "me", "10.0.0.1", QVariantMap{{"tier", "pro"}}};
    CrashReportEvent expected = event;
    expected.user = CrashReportUser{"u1", std::nullopt, std::nullopt, std::nullopt, QVariantMap{{"tier", "pro"}}};
    EXPECT_TRUE(CrashReporter::beforeSend(event) == expected);

    event.user.reset();
    expected.user.reset();
    EXPECT_TRUE(CrashReporter::beforeSend(event) == expected) << "an event without a user passes unchanged";
}

TEST_F(CrashReporterTest, KeepsTheLatest200Breadcrumbs)
{
    configure();
    for (int i = 0; i < 250; ++i)
        CrashReporter::crumb(QString::number(i), "test");
    const auto crumbs = client().breadcrumbs();
    ASSERT_EQ(crumbs.size(), 200);
    EXPECT_EQ(crumbs.first().message, QStringLiteral("50"));
    EXPECT_EQ(crumbs.last().message, QStringLiteral("249"));
}

TEST_F(CrashReporterTest, CallsFromOtherThreadsAreRecordedAndSent)
{
    configure();
    std::thread worker([] {
        for (int i = 0; i < 50; ++i)
            CrashReporter::warn("from a worker", "sse", QVariantMap{{"i", i}});
        CrashReporter::captureMessage("worker message", "sse");
    });
    worker.join();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(event(0)["message"].toObject()["formatted"].toString(), QStringLiteral("worker message"));
    EXPECT_EQ(client().breadcrumbs().size(), 52);
}

TEST_F(CrashReporterTest, FlushIsBoundedAndKeepsUnsentEventsForTheNextStart)
{
    server.setFallback([](const TestHttpServer::Request&) {
        TestHttpServer::Response silent;
        silent.neverAnswer = true;
        return silent;
    });
    configure();
    CrashReporter::captureMessage("waiting", "test");

    QElapsedTimer timer;
    timer.start();
    CrashReporter::flush();
    EXPECT_LT(timer.elapsed(), 5000) << "flush waits about 2 seconds, not for the endpoint";
    EXPECT_GE(timer.elapsed(), 1500);
    ASSERT_EQ(spooled().size(), 1);

    // The next run sends it and clears the spool.
    CrashReporter::testing::reset();
    server.setFallback([](const TestHttpServer::Request&) { return TestHttpServer::json(202, "{}"); });
    server.clearRequests();
    configure();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(event(0)["message"].toObject()["formatted"].toString(), QStringLiteral("waiting"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spooled().isEmpty(); }, 60000));
}

TEST_F(CrashReporterTest, AnUnreachableOrBusyEndpointSpoolsTheEventAndARefusalDropsIt)
{
    quint16 closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    CrashReporter::configure(QString("http://127.0.0.1:%1/events").arg(closedPort), build());
    CrashReporter::captureMessage("nobody listens", "test");
    EXPECT_FALSE(client().flush(5000));
    EXPECT_EQ(spooled().size(), 1);

    CrashReporter::testing::reset();
    QDir(CrashReporter::spoolDirectory()).removeRecursively();
    server.setFallback([](const TestHttpServer::Request& request) {
        const QString message = QJsonDocument::fromJson(request.body).object()["message"].toObject()["formatted"].toString();
        return TestHttpServer::json(message == "busy" ? 503 : 400, "{}");
    });
    configure();
    CrashReporter::captureMessage("busy", "test");
    CrashReporter::captureMessage("refused", "test");
    ASSERT_TRUE(server.waitForRequests(2));
    client().flush(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spooled().size() == 1; }, 60000));
}

} // namespace crash_reporter_tests
