// The real coding engine, started the way the app starts it: its private profile, the default
// launch configuration with the profile's environment laid over it, the project as working folder.

#include "AsyncTestHelpers.h"
#include "ChildCapabilities.h"
#include "EngineToolCommands.h"
#include "Networking/NetworkSession.h"
#include "Sidecar/SidecarAPI.h"
#include "Sidecar/SidecarConfigurationFactory.h"
#include "Sidecar/SidecarInstructionsConfig.h"
#include "Sidecar/SidecarSupervisor.h"
#include "SidecarTestSupport.h"
#include "TestModelServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace sidecar_real_engine_tests {

using namespace sidecar_test;

namespace {

// Fixture giving each test its own temporary root, with home, project and pid-file paths under it.
// HOME points at that home for the fixture's lifetime, the bundle comes from the test resources,
// and a supervisor is bound to the pid path. Members initialize in declaration order, so root has
// to come before the paths built from it.
class RealEngineTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString project = root.filePath(QStringLiteral("project"));
    QString pidPath = root.filePath(QStringLiteral("support/QueltCode/sidecar/opencode.pid"));
    // The first test relies on this redirection to check that the engine's global configuration
    // folder under this home stayed empty.
    ScopedEnv homeEnv{"HOME", home.toUtf8()};
    SidecarBundle bundle = SidecarBundle::at(QFileInfo(QStringLiteral(QUELT_TEST_RESOURCES_DIR)).path(),
                                             QStringLiteral(QUELT_TEST_RESOURCES_DIR));
    // Held through unique_ptr so tests can replace it to act out destruction, or release it to act
    // out a crash.
    std::unique_ptr<SidecarSupervisor> supervisor = std::make_unique<SidecarSupervisor>(pidPath);

    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral(QUELT_TEST_ENGINE_PATH)).isExecutable())
            GTEST_SKIP() << "the engine is not installed (scripts/install-engine.sh)";
        // A failure here fails the test before any engine is launched.
        ASSERT_TRUE(dropCapabilitiesForChildren());
        QDir().mkpath(home);
        QDir().mkpath(project);
    }

    // TearDown runs after every test, including one cut short by an ASSERT, so stop is attempted
    // on whatever supervisor the test left in place.
    void TearDown() override { runVoid(supervisor->stop()); }

    // What the app does before every start.
    SidecarLaunchConfiguration appConfiguration()
    {
        SidecarInstructionsConfig::ProviderKeys keys;
        keys.zAi = QStringLiteral("test-key-not-used");
        const auto profile = SidecarInstructionsConfig::prepare(std::nullopt, std::nullopt, std::nullopt, keys, false, bundle);
        SidecarConfigurationFactory::ProcessInfo info{QProcessEnvironment::systemEnvironment(), home, project, bundle};
        // Dropped from the inherited environment, so the configuration does not depend on whether
        // the shell running the tests sets it.
        info.environment.remove(QStringLiteral("QUELT_SIDECAR_EXECUTABLE"));
        SidecarLaunchConfiguration configuration = SidecarConfigurationFactory::defaultOpencodeDevelopmentConfiguration(info);
        // Assigned after the default configuration is built, so a profile variable wins over an
        // inherited one of the same name.
        for (const auto& [name, value] : profile.environment)
            configuration.environment[name] = value;
        configuration.workingDirectory = project;
        configuration.startupRetryBudget = 1;
        // It boots in 1 to 2 s when alone, in half a minute or more on a machine busy with other engines.
        configuration.startupTimeoutSeconds = 180;
        return configuration;
    }

    // The app's configuration with the model provider pointed at `model`, and the shell tool allowed.
    SidecarLaunchConfiguration scriptedConfiguration(const TestModelServer& model)
    {
        SidecarLaunchConfiguration configuration = appConfiguration();
        const QJsonObject extra{{"permission", QJsonObject{{"bash", "allow"}}}};
        // Assigned after appConfiguration has laid the profile's environment over the defaults, so
        // this value replaces any the profile set for the same variable.
        configuration.environment[QStringLiteral("OPENCODE_CONFIG_CONTENT")] = QString::fromUtf8(model.configContent(extra));
        return configuration;
    }

    // Three stubborn commands of the engine's bash tool (see engine_tools::Kind).
    QList<qint64> startThreeCommands(const SidecarRuntimeDescriptor& engine, TestModelServer& model, const QString& tag)
    {
        // Every caller asserts that nine process numbers come back from this call.
        return engine_tools::start(engine, model, project, root.path(), tag, engine_tools::Kind::stubborn);
    }

    // Fails the test for every process still there once the wait is over, and kills it.
    void expectAllGone(const QList<qint64>& pids)
    {
        for (qint64 pid : pids) {
            // Each pid gets its own full wait, so the worst case is pids.size() times
            // operationBoundMs.
            EXPECT_TRUE(waitUntilGone(pid, operationBoundMs)) << "process " << pid << " survived";
            // Survivors are killed so that one failing test leaves no processes behind to disturb
            // later tests.
            if (!processGone(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }

    SidecarRuntimeDescriptor startOrFail(const SidecarLaunchConfiguration& configuration)
    {
        // The 240 s bound on the whole start exceeds the 180 s startup timeout set in
        // appConfiguration.
        const auto outcome = run(supervisor->start(configuration, {}), 240000);
        if (auto error = outcome->bootstrapError())
            ADD_FAILURE() << "start failed: " << error->description().toStdString();
        else if (!outcome->value)
            ADD_FAILURE() << "start failed";
        // On failure this returns a default descriptor, whose pid is empty, so the callers' ASSERT
        // on pid stops the test.
        return outcome->value.value_or(SidecarRuntimeDescriptor{});
    }

    HttpResponse request(const SidecarRuntimeDescriptor& engine, const QByteArray& method, const QString& path,
                         std::optional<QString> authorization, const QByteArray& body = {})
    {
        QUrl url = engine.baseURL;
        // Only the path is replaced; the engine's scheme, host and port stay as they are in
        // baseURL.
        url.setPath(path);
        QNetworkRequest request(url);
        if (authorization)
            request.setRawHeader("Authorization", authorization->toUtf8());
        request.setRawHeader("x-opencode-directory", project.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Redirects are not followed, so a redirect answer shows up as its own status.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(60000);
        QNetworkReply* reply = sharedNetworkManager().sendCustomRequest(request, method, body);
        const auto outcome = run(awaitResponse(reply, CancellationToken()));
        // A request that yields no value becomes a default HttpResponse, and the callers then
        // compare its status.
        return outcome->value.value_or(HttpResponse{});
    }
};

} // namespace

TEST_F(RealEngineTest, StartsHealthyInItsOwnGroupAndStopLeavesNothingBehind)
{
    const SidecarLaunchConfiguration configuration = appConfiguration();
    const SidecarRuntimeDescriptor engine = startOrFail(configuration);
    ASSERT_TRUE(engine.pid.has_value());
    const qint32 pid = *engine.pid;
    EXPECT_EQ(engine.apiVersion, QStringLiteral("1.17.19"));
    // getpgid equal to the pid means the engine leads a process group of its own.
    EXPECT_EQ(::getpgid(pid), pid);
    // The pid file holds the number followed by exactly one line feed.
    EXPECT_EQ(readFile(pidPath), QByteArray::number(pid) + '\n');

    const HttpResponse healthy = request(engine, "GET", QStringLiteral("/global/health"), engine.authHeader);
    EXPECT_EQ(healthy.status, 200);
    EXPECT_EQ(json::parse(healthy.body).toObject().value("healthy").toBool(), true);
    // The same health request without the Authorization header is refused with 401.
    EXPECT_EQ(request(engine, "GET", QStringLiteral("/global/health"), std::nullopt).status, 401);

    // Asked again while it runs: the same engine.
    const SidecarRuntimeDescriptor again = startOrFail(appConfiguration());
    // A second start while the engine runs returns a descriptor equal to the first, not a new
    // engine.
    EXPECT_TRUE(again == engine);

    // A command run by the engine's shell tool lives in a session of its own.
    const HttpResponse created = request(engine, "POST", QStringLiteral("/session"), engine.authHeader, "{}");
    ASSERT_EQ(created.status, 200);
    const QString session = json::parse(created.body).toObject().value("id").toString();
    ASSERT_FALSE(session.isEmpty());
    const QString toolPidFile = root.filePath(QStringLiteral("tool.pid"));
    // The shell writes its own pid ($$) to the file and then execs sleep, so the recorded pid is
    // the sleep process itself.
    const QByteArray shell = QJsonDocument(QJsonObject{
        {"agent", "build"},
        {"command", QStringLiteral("echo $$ > '%1'; exec sleep 1000").arg(toolPidFile)},
    }).toJson(QJsonDocument::Compact);
    QUrl shellUrl = engine.baseURL;
    shellUrl.setPath(QStringLiteral("/session/%1/shell").arg(session));
    QNetworkRequest shellRequest(shellUrl);
    shellRequest.setRawHeader("Authorization", engine.authHeader.toUtf8());
    shellRequest.setRawHeader("x-opencode-directory", project.toUtf8());
    shellRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* running = sharedNetworkManager().post(shellRequest, shell); // answers when the command ends
    // Polls until the file holds a number above 1, since the shell may not have written it yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(toolPidFile).trimmed().toLongLong() > 1; }, operationBoundMs));
    const qint64 tool = readFile(toolPidFile).trimmed().toLongLong();
    EXPECT_FALSE(processGone(tool));
    // Different session ids show the tool command runs apart from the engine's session, so ending
    // the engine alone would not reach it.
    EXPECT_NE(::getsid(pid_t(tool)), ::getsid(pid));

    QElapsedTimer timer;
    timer.start();
    runVoid(supervisor->stop());
    RecordProperty("stopMilliseconds", int(timer.elapsed()));
    // Ended by then (or killed, which takes effect at once); gone is only waited for.
    const bool engineGone = waitUntilGone(pid, operationBoundMs);
    const bool toolGone = waitUntilGone(tool, operationBoundMs);
    EXPECT_TRUE(engineGone);
    EXPECT_TRUE(toolGone);
    // Stopping also removes the pid file.
    EXPECT_FALSE(QFile::exists(pidPath));
    // The engine ran as an ordinary user would: its global configuration folder stayed empty.
    EXPECT_TRUE(QDir(home + QStringLiteral("/.config/queltcode/xdg/config/opencode")).isEmpty());
    // Cleanup for the case where the check above failed.
    if (!toolGone)
        ::kill(pid_t(tool), SIGKILL);
    // The reply was never awaited, so it is aborted and scheduled for deletion here.
    running->abort();
    running->deleteLater();
}

TEST_F(RealEngineTest, OnTheIPv6LoopbackItIsFoundAndServes)
{
    QTcpServer probe;
    // Listening on port 0 of the IPv6 loopback shows whether that address exists; the socket is
    // closed again at once.
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    probe.close();
    // The variable makes the default configuration pick ::1 as hostname, as the assertion two
    // lines down confirms.
    const ScopedEnv hostname("QUELT_SIDECAR_HOSTNAME", QByteArray("::1"));
    const SidecarLaunchConfiguration configuration = appConfiguration();
    ASSERT_EQ(configuration.hostname, QStringLiteral("::1"));

    const SidecarRuntimeDescriptor engine = startOrFail(configuration);
    ASSERT_TRUE(engine.pid.has_value());
    EXPECT_EQ(engine.hostname, QStringLiteral("::1"));
    // The IPv6 host appears in brackets in baseURL.
    EXPECT_EQ(engine.baseURL.toString(), QStringLiteral("http://[::1]:%1").arg(engine.port));
    const OCSession session = awaitTask(SidecarAPI::createSession(engine, project, {}), operationBoundMs);
    const std::vector<OCSession> sessions = awaitTask(SidecarAPI::listSessions(engine, project, 20, {}), operationBoundMs);
    // Exactly the one session created just before is listed, showing that creating and listing
    // both work over the IPv6 address.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, session.id);
}

TEST_F(RealEngineTest, LeftoverEngineInThePidFileIsStoppedByTheNextStart)
{
    const SidecarLaunchConfiguration configuration = appConfiguration();
    // Started outside the supervisor, so only the pid file links this process to the next start.
    const qint64 leftover = startDetached(configuration.executablePath, configuration.bootArguments(),
                                          configuration.environment, project);
    ASSERT_GT(leftover, 1);
    // Waits until the process's executable path can be read before recording its pid, as a
    // previous run would have.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SidecarPidFile::processPath(qint32(leftover)).has_value(); }, operationBoundMs));
    QDir().mkpath(QFileInfo(pidPath).path());
    writeFile(pidPath, QByteArray::number(leftover) + '\n');

    const SidecarRuntimeDescriptor engine = startOrFail(appConfiguration());
    // By the time start returns, the leftover is gone, and the new engine has a different pid that
    // replaces it in the file.
    EXPECT_TRUE(processGone(leftover));
    ASSERT_TRUE(engine.pid.has_value());
    EXPECT_NE(*engine.pid, leftover);
    EXPECT_EQ(readFile(pidPath), QByteArray::number(*engine.pid) + '\n');
    // Cleanup for the case where the leftover survived.
    if (!processGone(leftover))
        ::kill(pid_t(leftover), SIGKILL);
}

TEST_F(RealEngineTest, UnrelatedProcessInThePidFileGetsNoSignal)
{
    // An unrelated sleep process whose pid is put in the pid file.
    const qint64 other = startDetached(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")}, {}, project);
    ASSERT_GT(other, 1);
    QDir().mkpath(QFileInfo(pidPath).path());
    writeFile(pidPath, QByteArray::number(other) + '\n');

    const SidecarRuntimeDescriptor engine = startOrFail(appConfiguration());
    // The start must not end it, and the file afterwards names the new engine instead.
    EXPECT_FALSE(processGone(other));
    // If the start failed, the expected content becomes "0\n", which the file cannot hold, so the
    // check fails too.
    EXPECT_EQ(readFile(pidPath), QByteArray::number(engine.pid.value_or(0)) + '\n');
    ::kill(pid_t(other), SIGKILL);
}

// Three commands of the engine's bash tool run at once, each leaving the engine's clean-up behind (a
// session of its own, TERM ignored). Every road by which the engine ends takes them along; a few
// rounds each.

TEST_F(RealEngineTest, StopEndsTheEngineWithTheCommandsOfItsShellTool)
{
    TestModelServer model;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const SidecarRuntimeDescriptor engine = startOrFail(scriptedConfiguration(model));
        ASSERT_TRUE(engine.pid.has_value());
        QList<qint64> pids = startThreeCommands(engine, model, QStringLiteral("stop-%1").arg(round));
        // The three commands yield nine process numbers, each of which must be gone after the
        // stop.
        ASSERT_EQ(pids.size(), 9);
        runVoid(supervisor->stop());
        // The engine's own pid is appended so it is waited for together with the tool processes.
        expectAllGone(pids << *engine.pid);
    }
}

TEST_F(RealEngineTest, DestroyingTheSupervisorEndsTheEngineWithTheCommandsOfItsShellTool)
{
    TestModelServer model;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const SidecarRuntimeDescriptor engine = startOrFail(scriptedConfiguration(model));
        ASSERT_TRUE(engine.pid.has_value());
        QList<qint64> pids = startThreeCommands(engine, model, QStringLiteral("destructor-%1").arg(round));
        ASSERT_EQ(pids.size(), 9);
        // Replacing the pointer destroys the old supervisor without a stop call. TearDown later
        // stops the fresh supervisor, which never started anything.
        supervisor = std::make_unique<SidecarSupervisor>(pidPath);
        expectAllGone(pids << *engine.pid);
    }
}

TEST_F(RealEngineTest, NextStartAfterACrashEndsTheLeftoverEngineWithTheCommandsOfItsShellTool)
{
    TestModelServer model;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const SidecarRuntimeDescriptor leftover = startOrFail(scriptedConfiguration(model));
        ASSERT_TRUE(leftover.pid.has_value());
        QList<qint64> pids = startThreeCommands(leftover, model, QStringLiteral("crash-%1").arg(round));
        ASSERT_EQ(pids.size(), 9);
        // The run crashes: its supervisor never stops anything; the pid file stays behind.
        [[maybe_unused]] SidecarSupervisor* crashed = supervisor.release();
        supervisor = std::make_unique<SidecarSupervisor>(pidPath);
        // The pid file still names the leftover engine, which is all the next start has to go on.
        ASSERT_EQ(readFile(pidPath), QByteArray::number(*leftover.pid) + '\n');

        // Started without the scripted model: this start alone has to end the leftover engine and
        // its commands.
        const SidecarRuntimeDescriptor engine = startOrFail(appConfiguration());
        EXPECT_NE(engine.pid, leftover.pid);
        expectAllGone(pids << *leftover.pid);
        // Stops the new engine so the next round begins with no engine running and no pid file.
        runVoid(supervisor->stop());
    }
}

} // namespace sidecar_real_engine_tests
