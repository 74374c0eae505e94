/*
 * Drives SidecarSupervisor against a fake engine executable through the whole life of an engine:
 * start and shared starts, retries and failure errors, cancellation, stop with TERM then KILL,
 * exit reporting, leftovers named in the pid file, and the ending of tool commands. Each test gets
 * a fresh temporary folder, a log the fake engine writes into, a pid file path below it, and a
 * test clock that the supervisor reads its start-up deadline from. Tests follow progress through
 * the log lines and the pid file, then move the clock to make a boot fail at a chosen moment.
 * TearDown stops whatever the supervisor still holds.
 */
#include "Async/Clock.h"
#include "Sidecar/SidecarSupervisor.h"
#include "SidecarTestSupport.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace sidecar_supervisor_tests {

using namespace sidecar_test;
using Kind = SidecarBootstrapError::Kind;

namespace {

// Builds the reason shown with a failed assertion: the bootstrap error's description if there is
// one, otherwise "cancelled", otherwise whether some other error is set.
template <class T>
std::string why(const std::shared_ptr<Outcome<T>>& outcome)
{
    if (auto error = outcome->bootstrapError())
        return error->description().toStdString();
    if (outcome->cancelled())
        return "cancelled";
    return outcome->error ? "another error" : "no error";
}

// The start-up deadline runs on a test clock: it passes only when a test moves the clock, after
// what must come first (a launch, a line, some health polls) has been seen to happen.
class SidecarSupervisorTest : public ::testing::Test {
protected:
    // dir is declared first so that logPath and pidPath, initialised from it in declaration order,
    // see a valid folder. The pid file sits in subfolders that tests create with mkpath before
    // writing it themselves.
    QTemporaryDir dir;
    QString logPath = dir.filePath(QStringLiteral("engine.log"));
    QString pidPath = dir.filePath(QStringLiteral("support/QueltCode/sidecar/opencode.pid"));
    // Must be declared before supervisor, whose initialiser takes clock.clock().
    TestClock clock;
    std::unique_ptr<SidecarSupervisor> supervisor = std::make_unique<SidecarSupervisor>(pidPath, clock.clock());

    // Lets the start-up deadline of the boot under way pass.
    void passTheDeadline() { clock.advance(3'600'000); }

    // With an empty fault the fake engine behaves normally. A named fault such as "silent",
    // "foreign-host", "never-healthy", "exit-early" or "ignore-term" selects the misbehaviour each
    // test below relies on.
    SidecarLaunchConfiguration configuration(const QString& fault = {}) const
    {
        return testEngineConfiguration(dir.path(), logPath, fault);
    }

    // Runs a start to completion. On failure it adds a non-fatal failure with the reason and
    // returns a default descriptor, so the test carries on and its later checks fail instead of
    // dereferencing an empty value.
    SidecarRuntimeDescriptor startOrFail(const SidecarLaunchConfiguration& c)
    {
        const auto outcome = run(supervisor->start(c, {}));
        if (!outcome->value)
            ADD_FAILURE() << "start failed: " << why(outcome);
        return outcome->value.value_or(SidecarRuntimeDescriptor{});
    }

    // Takes the second space-separated field of each "started <pid>" line, in order. The count is
    // the number of engines launched since the log was last removed, which is how tests count boot
    // attempts.
    QList<qint64> startedPids() const
    {
        QList<qint64> pids;
        for (const QByteArray& line : logLines(logPath, "started "))
            pids << line.split(' ').at(1).toLongLong();
        return pids;
    }

    // Ends any engine left by a test so none outlives it; tests that reset the supervisor rebuild
    // it first.
    void TearDown() override { runVoid(supervisor->stop()); }
};

} // namespace

// A normal boot yields a descriptor whose base URL has only scheme, host and port, the engine's
// reported version, and the configuration's own Basic header.
TEST_F(SidecarSupervisorTest, StartsTheEngineAndDescribesIt)
{
    const SidecarLaunchConfiguration c = configuration();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const SidecarRuntimeDescriptor d = startOrFail(c);
    ASSERT_TRUE(d.pid.has_value());
    const qint32 pid = *d.pid;

    EXPECT_EQ(d.hostname, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.baseURL.scheme(), QStringLiteral("http"));
    EXPECT_EQ(d.baseURL.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.baseURL.path(), QString());
    EXPECT_EQ(d.port, d.baseURL.port());
    EXPECT_EQ(d.apiVersion, QStringLiteral("test-engine"));
    EXPECT_TRUE(d.authHeader == c.basicAuthorizationHeader());
    // startedAt must lie between the moment before the call and the moment after it, with one
    // millisecond of slack below.
    EXPECT_GE(d.startedAt, before.addMSecs(-1));
    EXPECT_LE(d.startedAt, QDateTime::currentDateTimeUtc());

    // Its own process group, its pid on record, health asked with the credentials.
    EXPECT_EQ(::getpgid(pid), pid);
    // One launch in the log, the pid file holding that pid and a newline, and health requests made
    // with the right credentials and never with wrong ones.
    EXPECT_EQ(startedPids(), QList<qint64>{pid});
    EXPECT_EQ(readFile(pidPath), QByteArray::number(pid) + '\n');
    EXPECT_EQ(supervisor->pid(), pid);
    EXPECT_FALSE(logLines(logPath, "request GET /global/health auth ok").isEmpty());
    EXPECT_TRUE(logLines(logPath, "request GET /global/health auth bad").isEmpty());

    // After stop the process is gone, the pid file removed and pid() empty.
    runVoid(supervisor->stop());
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(QFile::exists(pidPath));
    EXPECT_FALSE(supervisor->pid().has_value());
}

// While an engine runs, start ignores the new configuration, even another executable path, and
// returns the same descriptor; the log shows a single launch.
TEST_F(SidecarSupervisorTest, StartWhileRunningReturnsTheSameEngine)
{
    const SidecarRuntimeDescriptor first = startOrFail(configuration());
    SidecarLaunchConfiguration other = configuration();
    other.executablePath = dir.filePath(QStringLiteral("ignored"));
    const SidecarRuntimeDescriptor second = startOrFail(other);
    const SidecarRuntimeDescriptor third = startOrFail(other);
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first == third);
    EXPECT_EQ(startedPids().size(), 1);
}

// Both starts are begun before either is finished, so the second arrives while the first boot is
// under way; they share one launch and get identical descriptors.
TEST_F(SidecarSupervisorTest, ConcurrentStartsShareOneBoot)
{
    const auto a = begin(supervisor->start(configuration(), {}));
    const auto b = begin(supervisor->start(configuration(), {}));
    finish(a);
    finish(b);
    ASSERT_TRUE(a->value.has_value()) << why(a);
    ASSERT_TRUE(b->value.has_value()) << why(b);
    EXPECT_TRUE(*a->value == *b->value);
    EXPECT_EQ(a->value->pid, b->value->pid);
    EXPECT_EQ(a->value->baseURL, b->value->baseURL);
    EXPECT_EQ(a->value->startedAt, b->value->startedAt);
    EXPECT_TRUE(a->value->authHeader == b->value->authHeader);
    EXPECT_EQ(startedPids().size(), 1);
}

TEST_F(SidecarSupervisorTest, WaitingStartBootsItselfWhenTheFirstCallerGivesUp)
{
    // The first caller's boot never finds an address; it is cancelled while a second caller waits
    // for it. The second caller was not cancelled and still wants an engine.
    CancellationToken firstToken;
    const auto first = begin(supervisor->start(configuration(QStringLiteral("silent")), firstToken));
    const auto second = begin(supervisor->start(configuration(), {}));
    // Waiting for the first launch makes the cancel land on a boot in progress. The abandoned
    // engine is then ended, and the second caller launches its own, giving two launches and a new
    // pid held by the supervisor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedPids().size() == 1; }, operationBoundMs));
    const qint32 abandoned = *supervisor->pid();
    firstToken.cancel();
    finish(first);
    finish(second);
    EXPECT_TRUE(first->cancelled()) << why(first);
    ASSERT_TRUE(second->value.has_value()) << why(second);
    EXPECT_TRUE(processGone(abandoned));
    EXPECT_NE(second->value->pid, abandoned);
    EXPECT_EQ(supervisor->pid(), second->value->pid);
    EXPECT_EQ(startedPids().size(), 2);
}

// The listening line is read from standard error as well as standard output, and still when it
// arrives in pieces split inside a character; the start succeeds in both cases.
TEST_F(SidecarSupervisorTest, FindsTheListeningLineWhereverAndHoweverItArrives)
{
    const struct {
        const char* name;
        const char* variable;
        const char* value;
    } cases[] = {
        {"on standard error", "TEST_ENGINE_STREAM", "stderr"},
        {"split across writes inside a character", "TEST_ENGINE_FAULT", "split-line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SidecarLaunchConfiguration config = configuration();
        config.environment[QLatin1String(c.variable)] = QLatin1String(c.value);
        const SidecarRuntimeDescriptor d = startOrFail(config);
        EXPECT_EQ(d.apiVersion, QStringLiteral("test-engine"));
        // Stopping between cases makes the next start launch anew instead of returning the engine
        // already running.
        runVoid(supervisor->stop());
    }
}

// Each fault ends the single attempt with its own error kind. silent reports
// failedToParseRuntimeURL with "Awaiting sidecar output.", a line naming another host gets the
// same kind carrying that line, an engine that is never healthy times out carrying its listening
// line, and an early exit gives processExited with the engine's message.
TEST_F(SidecarSupervisorTest, FailedAttemptsGiveTheirErrors)
{
    const struct {
        const char* fault;
        Kind kind;
        QString text; // empty: checked below
    } cases[] = {
        {"silent", Kind::failedToParseRuntimeURL, QStringLiteral("Awaiting sidecar output.")},
        {"foreign-host", Kind::failedToParseRuntimeURL, {}},
        {"never-healthy", Kind::startupTimedOut, {}},
        {"exit-early", Kind::processExited, QStringLiteral("test engine: cannot open the project")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        QFile::remove(logPath);
        const QByteArray fault(c.fault);
        SidecarLaunchConfiguration config = configuration(QLatin1String(c.fault));
        // The deadline itself runs on the test clock. Each case first waits for its own sign of
        // progress, then passTheDeadline moves the clock far past it.
        config.startupTimeoutSeconds = 0.6;
        const auto pending = begin(supervisor->start(config, {}));
        if (fault == "silent") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return startedPids().size() == 1; }, operationBoundMs));
            passTheDeadline();
        } else if (fault == "foreign-host") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !logLines(logPath, "line printed").isEmpty(); }, operationBoundMs));
            QTest::qWait(200); // the line is in the pipe: a turn of the event loop reads it
            passTheDeadline();
        } else if (fault == "never-healthy") {
            // Three correctly authorised polls prove the health loop ran before the deadline is
            // passed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return logLines(logPath, "request GET /global/health auth ok").size() >= 3; },
                                        operationBoundMs));
            passTheDeadline();
        } // exit-early ends by itself
        const auto outcome = finish(pending);
        const auto error = outcome->bootstrapError();
        ASSERT_TRUE(error.has_value()) << why(outcome);
        EXPECT_EQ(error->kind(), c.kind) << error->description().toStdString();
        if (!c.text.isEmpty()) {
            EXPECT_EQ(error->text(), c.text);
        }

        // The failed attempt's engine is stopped and forgotten.
        const QList<qint64> pids = startedPids();
        // The log was removed at the start of the case, so exactly one launch must appear. That
        // engine is gone, the pid file removed and pid() empty, whatever the fault.
        ASSERT_EQ(pids.size(), 1);
        EXPECT_TRUE(processGone(pids.first()));
        EXPECT_FALSE(QFile::exists(pidPath));
        EXPECT_FALSE(supervisor->pid().has_value());

        if (QByteArray(c.fault) == "foreign-host") {
            // The line named another host: nothing, credentials least of all, went there.
            EXPECT_TRUE(error->text().startsWith(QStringLiteral("opencode server listening on http://127.0.0.2:")));
            EXPECT_TRUE(logLines(logPath, "trap").isEmpty());
        }
        if (QByteArray(c.fault) == "never-healthy") {
            // The timeout error carries the listening line that was accepted, on the local host,
            // and at least the three polls waited for above.
            EXPECT_TRUE(error->text().startsWith(QStringLiteral("opencode server listening on http://127.0.0.1:")));
            EXPECT_GE(logLines(logPath, "request GET /global/health auth ok").size(), 3);
        }
    }
}

// The number of attempts equals the budget when it is positive; zero or a negative budget still
// makes one attempt. For example, budget 2 gives two launches, each ended by one move of the
// clock, while budget -4 gives one. Every attempt's engine is gone at the end.
TEST_F(SidecarSupervisorTest, AttemptsUpToTheRetryBudget)
{
    for (const auto& [budget, attempts] : {std::pair{2, 2}, std::pair{0, 1}, std::pair{-4, 1}}) {
        SCOPED_TRACE(budget);
        QFile::remove(logPath);
        SidecarLaunchConfiguration config = configuration(QStringLiteral("silent"));
        config.startupTimeoutSeconds = 0.3;
        config.startupRetryBudget = budget;
        const auto outcome = begin(supervisor->start(config, {}));
        // The clock moves only after this attempt's launch is logged, so each move ends exactly
        // one attempt.
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return startedPids().size() == attempt; }, operationBoundMs));
            passTheDeadline();
        }
        finish(outcome);
        ASSERT_TRUE(outcome->bootstrapError().has_value()) << why(outcome);
        const QList<qint64> pids = startedPids();
        EXPECT_EQ(pids.size(), attempts);
        for (qint64 pid : pids)
            EXPECT_TRUE(processGone(pid));
    }
}

// A missing executable or a missing working folder each give processLaunchFailed with some text,
// and leave neither a pid file nor a held pid. No stop is needed between cases because nothing is
// held.
TEST_F(SidecarSupervisorTest, LaunchFailureRecordsNothing)
{
    for (const char* what : {"missing executable", "missing working folder"}) {
        SCOPED_TRACE(what);
        SidecarLaunchConfiguration config = configuration();
        if (QByteArray(what) == "missing executable") {
            config.executablePath = dir.filePath(QStringLiteral("no-such-engine"));
        } else {
            config.workingDirectory = dir.filePath(QStringLiteral("no-such-folder"));
        }
        const auto outcome = run(supervisor->start(config, {}));
        ASSERT_TRUE(outcome->bootstrapError().has_value()) << why(outcome);
        EXPECT_EQ(outcome->bootstrapError()->kind(), Kind::processLaunchFailed);
        EXPECT_FALSE(outcome->bootstrapError()->text().isEmpty());
        EXPECT_FALSE(QFile::exists(pidPath));
        EXPECT_FALSE(supervisor->pid().has_value());
    }
}

// With a preferred port, the supervisor polls that port even though the silent engine prints no
// listening line. All three path spellings arrive as the single request for "/global/health",
// carrying the configuration's Basic header.
TEST_F(SidecarSupervisorTest, PreferredPortIsPolledWithoutAListeningLine)
{
    for (const char* path : {"/global/health", "/global/health/", "global/health"}) {
        SCOPED_TRACE(path);
        TestHttpServer engineHttp;
        // The test server stands in for the engine's HTTP side; its version "9" is what ends up in
        // the descriptor's apiVersion.
        engineHttp.enqueue("GET", "/global/health", TestHttpServer::json(200, R"({"healthy":true,"version":"9"})"));
        SidecarLaunchConfiguration config = configuration(QStringLiteral("silent"));
        config.preferredPort = engineHttp.port();
        config.healthcheckPath = QLatin1String(path);
        const SidecarRuntimeDescriptor d = startOrFail(config);
        EXPECT_EQ(d.port, engineHttp.port());
        EXPECT_EQ(d.baseURL, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(engineHttp.port())));
        EXPECT_EQ(d.apiVersion, QStringLiteral("9"));
        ASSERT_EQ(engineHttp.requests().size(), 1);
        EXPECT_EQ(engineHttp.requests().at(0).path, QByteArray("/global/health"));
        EXPECT_TRUE(engineHttp.requests().at(0).header("authorization") == config.basicAuthorizationHeader().toUtf8());
        runVoid(supervisor->stop());
    }
}

// A 503 answer does not end the boot: polling repeats, at least twice, until the deadline, and the
// result is startupTimedOut whose text names the full health URL that failed.
TEST_F(SidecarSupervisorTest, UnsuccessfulHealthStatusEndsAsTimeoutWithItsDescription)
{
    TestHttpServer engineHttp;
    engineHttp.enqueue("GET", "/global/health", TestHttpServer::json(503, R"({"error":"busy"})"));
    SidecarLaunchConfiguration config = configuration(QStringLiteral("silent"));
    config.preferredPort = engineHttp.port();
    config.startupTimeoutSeconds = 0.4;
    const auto outcome = begin(supervisor->start(config, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engineHttp.requests().size() >= 2; }, operationBoundMs));
    passTheDeadline();
    finish(outcome);
    ASSERT_TRUE(outcome->bootstrapError().has_value()) << why(outcome);
    EXPECT_EQ(outcome->bootstrapError()->kind(), Kind::startupTimedOut);
    EXPECT_EQ(outcome->bootstrapError()->text(),
              QStringLiteral("Sidecar startup timed out. Health check failed for http://127.0.0.1:%1/global/health.")
                  .arg(engineHttp.port()));
    EXPECT_GE(engineHttp.requests().size(), 2);
}

// stop during a boot ends that start as processExited and ends the engine. The remaining retry
// budget of 3 is not used, and a later start launches a new engine.
TEST_F(SidecarSupervisorTest, StopDuringBootCallsTheStartOff)
{
    SidecarLaunchConfiguration config = configuration(QStringLiteral("silent"));
    config.startupRetryBudget = 3;
    const auto outcome = begin(supervisor->start(config, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedPids().size() == 1; }, operationBoundMs));
    const qint32 pid = *supervisor->pid();
    runVoid(supervisor->stop());
    finish(outcome);
    ASSERT_TRUE(outcome->bootstrapError().has_value()) << why(outcome);
    EXPECT_EQ(outcome->bootstrapError()->kind(), Kind::processExited);
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(startedPids().size(), 1); // no further attempt after the stop
    EXPECT_FALSE(QFile::exists(pidPath));

    // A later start boots afresh.
    const SidecarRuntimeDescriptor d = startOrFail(configuration());
    EXPECT_NE(d.pid, pid);
}

TEST_F(SidecarSupervisorTest, StartDuringAStopWaitsForItAndBootsAfresh)
{
    const SidecarRuntimeDescriptor first = startOrFail(configuration(QStringLiteral("ignore-term")));
    auto stopped = std::make_shared<bool>(false);
    // This coroutine begins stop at once and suspends at co_await. Because the engine ignores
    // TERM, the stop lasts through the grace period, so the start begun on the next line arrives
    // mid-stop.
    [](SidecarSupervisor* s, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await s->stop();
        *flag = true;
    }(supervisor.get(), stopped);
    const auto second = begin(supervisor->start(configuration(), {}));
    finish(second);
    ASSERT_TRUE(second->value.has_value()) << why(second);
    EXPECT_TRUE(*stopped); // the stop ended first
    EXPECT_TRUE(processGone(*first.pid));
    EXPECT_NE(second->value->pid, first.pid);
    EXPECT_EQ(supervisor->pid(), second->value->pid);
}

// Cancelling the token once the engine's pid is known makes the start end as cancelled and leaves
// no engine, pid file or held pid.
TEST_F(SidecarSupervisorTest, CancellingTheStartStopsTheEngine)
{
    CancellationToken token;
    const auto outcome = begin(supervisor->start(configuration(QStringLiteral("silent")), token));
    ASSERT_TRUE(QTest::qWaitFor([&] { return supervisor->pid().has_value(); }, operationBoundMs));
    const qint32 pid = *supervisor->pid();
    token.cancel();
    finish(outcome);
    EXPECT_TRUE(outcome->cancelled()) << why(outcome);
    EXPECT_TRUE(waitUntilGone(pid, operationBoundMs));
    EXPECT_FALSE(QFile::exists(pidPath));
    EXPECT_FALSE(supervisor->pid().has_value());
}

// After the engine is killed from outside, the next start launches a new one and rewrites the pid
// file with the new pid.
TEST_F(SidecarSupervisorTest, StartAfterTheEngineDiedLaunchesANewOne)
{
    const SidecarRuntimeDescriptor first = startOrFail(configuration());
    ::kill(*first.pid, SIGKILL);
    ASSERT_TRUE(waitUntilGone(*first.pid, operationBoundMs));
    QTest::qWait(1000); // the exit is reported: a turn of the event loop lets the process object see it
    const SidecarRuntimeDescriptor second = startOrFail(configuration());
    EXPECT_NE(second.pid, first.pid);
    EXPECT_EQ(startedPids().size(), 2);
    EXPECT_EQ(readFile(pidPath), QByteArray::number(*second.pid) + '\n');
}

// waitForExit stays pending while the engine lives. When the engine is killed from outside, it
// resolves with a SidecarExit of 0, the signal number and true, with the pid filled in.
TEST_F(SidecarSupervisorTest, AnEngineEndingByItselfIsReportedWithHowItEnded)
{
    // Each row: how the engine is ended from outside, and what the waiter is told.
    struct Row {
        int signal;
        SidecarExit expected; // pid filled in below
    };
    const Row rows[] = {
        {SIGKILL, SidecarExit{0, SIGKILL, true}},
        {SIGTERM, SidecarExit{0, SIGTERM, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.signal);
        const SidecarRuntimeDescriptor engine = startOrFail(configuration());
        ASSERT_TRUE(engine.pid);
        const auto exit = begin(supervisor->waitForExit(*engine.pid, {}));
        // One event-loop turn gives the wait a chance to finish early; it must not.
        QCoreApplication::processEvents();
        EXPECT_FALSE(exit->done);
        ::kill(*engine.pid, row.signal);
        finish(exit);
        SidecarExit expected = row.expected;
        expected.pid = *engine.pid;
        // Nested optional: the outer layer is the wait's result, the inner one the reported exit.
        EXPECT_EQ(exit->value, std::optional<std::optional<SidecarExit>>(expected));
    }
}

// When the supervisor itself ends the engine, waiters get an empty inner optional instead of an
// exit record.
TEST_F(SidecarSupervisorTest, AnEngineTheSupervisorEndsIsNoNewsToItsWaiters)
{
    const SidecarRuntimeDescriptor engine = startOrFail(configuration());
    const auto stopped = begin(supervisor->waitForExit(*engine.pid, {}));
    runVoid(supervisor->stop());
    finish(stopped);
    EXPECT_EQ(stopped->value, std::optional<std::optional<SidecarExit>>(std::optional<SidecarExit>()));

    // Another pid than the engine held, or none held: told at once.
    const auto none = run(supervisor->waitForExit(*engine.pid, {}));
    EXPECT_EQ(none->value, std::optional<std::optional<SidecarExit>>(std::optional<SidecarExit>()));
    const SidecarRuntimeDescriptor next = startOrFail(configuration());
    const auto other = run(supervisor->waitForExit(*engine.pid, {}));
    EXPECT_EQ(other->value, std::optional<std::optional<SidecarExit>>(std::optional<SidecarExit>()));

    // A cancelled wait ends with the cancellation.
    CancellationToken token;
    // A wait on the engine that is held ends only through its token here, and reports cancelled.
    const auto cancelled = begin(supervisor->waitForExit(*next.pid, token));
    token.cancel();
    finish(cancelled);
    EXPECT_TRUE(cancelled->cancelled());
}

// The engine ignores TERM, so stop waits out the grace period and then kills; it must still finish
// within operationBoundMs.
TEST_F(SidecarSupervisorTest, EngineIgnoringTermIsKilled)
{
    const SidecarRuntimeDescriptor d = startOrFail(configuration(QStringLiteral("ignore-term")));
    QElapsedTimer timer;
    timer.start();
    runVoid(supervisor->stop());
    const qint64 elapsed = timer.elapsed();
    // Records the measured stop time in the test report.
    RecordProperty("stopMilliseconds", int(elapsed));
    // The TERM grace of two seconds, then KILL at once. (How long a whole stop takes on a quiet
    // machine is no matter for a test that shares the machine with others.)
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, operationBoundMs);
    EXPECT_TRUE(waitUntilGone(*d.pid, operationBoundMs));
}

// TEST_ENGINE_TOOL=1 makes the engine start one tool process and log "tool <pid>"; mid(5) skips
// that five-character prefix. stop must make the engine dispose once, which ends the tool.
TEST_F(SidecarSupervisorTest, StopEndsToolCommandsThroughDispose)
{
    SidecarLaunchConfiguration config = configuration();
    config.environment[QStringLiteral("TEST_ENGINE_TOOL")] = QStringLiteral("1");
    const SidecarRuntimeDescriptor d = startOrFail(config);
    const QList<QByteArray> tools = logLines(logPath, "tool ");
    ASSERT_EQ(tools.size(), 1);
    // The tool must be alive before stop, or its absence afterwards would prove nothing.
    const qint64 tool = tools.first().mid(5).toLongLong();
    ASSERT_FALSE(processGone(tool));
    runVoid(supervisor->stop());
    EXPECT_EQ(logLines(logPath, "dispose").size(), 1);
    EXPECT_TRUE(waitUntilGone(tool, operationBoundMs));
    EXPECT_TRUE(processGone(*d.pid));
}

// ScopedEnv sets three of the app's own variables in this test process. The engine must see the
// configured key and the server username and password, but inherit none of the three.
TEST_F(SidecarSupervisorTest, EngineEnvironmentLeavesTheAppSecretsOut)
{
    ScopedEnv token("QUELT_ACCESS_TOKEN", QByteArray("cloud-token"));
    ScopedEnv password("QUELT_SIDECAR_PASSWORD", QByteArray("app-password"));
    ScopedEnv user("QUELT_USER_ID", QByteArray("user-1"));
    SidecarLaunchConfiguration config = configuration();
    config.environment[QStringLiteral("QUELT_ZAI_API_KEY")] = QStringLiteral("zk");
    startOrFail(config);
    const QList<QByteArray> names = logLines(logPath, "env ");
    EXPECT_TRUE(names.contains("env QUELT_ZAI_API_KEY"));
    EXPECT_TRUE(names.contains("env OPENCODE_SERVER_PASSWORD"));
    EXPECT_TRUE(names.contains("env OPENCODE_SERVER_USERNAME"));
    EXPECT_FALSE(names.contains("env QUELT_ACCESS_TOKEN"));
    EXPECT_FALSE(names.contains("env QUELT_SIDECAR_PASSWORD"));
    EXPECT_FALSE(names.contains("env QUELT_USER_ID"));
}

// A leftover engine named in the pid file is ended by the next start, whether the configuration
// names the engine file directly or through a link to it.
TEST_F(SidecarSupervisorTest, LeftoverEngineInThePidFileIsStopped)
{
    // Configured directly and through a link: the recorded process runs the same file.
    const QString link = dir.filePath(QStringLiteral("engine-link"));
    ASSERT_TRUE(QFile::link(QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH), link));
    for (const QString& executable : {QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH), link}) {
        SCOPED_TRACE(executable.toStdString());
        const qint64 leftover = startDetached(QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH), {QStringLiteral("serve")},
                                              {{QStringLiteral("TEST_ENGINE_FAULT"), QStringLiteral("silent")}},
                                              dir.path());
        ASSERT_GT(leftover, 1);
        // Waiting until the leftover's reported executable path is the fake engine makes sure the
        // process is running that file before the supervisor inspects it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return SidecarPidFile::processPath(qint32(leftover)).has_value()
                                                 && SidecarPidFile::processPath(qint32(leftover))->endsWith(QStringLiteral("quelt-test-engine")); },
                                    operationBoundMs));
        QDir().mkpath(QFileInfo(pidPath).path());
        writeFile(pidPath, QByteArray::number(leftover) + '\n');

        SidecarLaunchConfiguration config = configuration();
        config.executablePath = executable;
        const SidecarRuntimeDescriptor d = startOrFail(config);
        EXPECT_TRUE(processGone(leftover));
        EXPECT_EQ(readFile(pidPath), QByteArray::number(*d.pid) + '\n');
        runVoid(supervisor->stop());
    }
}

// The leftover keeps running a file that has since been deleted and replaced by a copy at the same
// path; it must still be recognised and ended.
TEST_F(SidecarSupervisorTest, LeftoverEngineWhoseFileWasReplacedSinceIsStillStopped)
{
    // An update replaced the engine file while the leftover engine kept running the old one.
    const QString engine = dir.filePath(QStringLiteral("engine-copy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH), engine));
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const qint64 leftover =
        startDetached(engine, {QStringLiteral("serve")}, {{QStringLiteral("TEST_ENGINE_FAULT"), QStringLiteral("silent")}}, dir.path());
    ASSERT_GT(leftover, 1);
    // Exact comparison with the copy's path confirms the leftover runs from there before the file
    // is swapped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SidecarPidFile::processPath(qint32(leftover)) == engine; }, operationBoundMs));
    ASSERT_TRUE(QFile::remove(engine));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH), engine));
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(QFileInfo(pidPath).path());
    writeFile(pidPath, QByteArray::number(leftover) + '\n');

    SidecarLaunchConfiguration config = configuration();
    config.executablePath = engine;
    startOrFail(config);
    EXPECT_TRUE(processGone(leftover));
    // Ends the leftover by hand when the expectation failed, so it does not outlive the test.
    if (!processGone(leftover))
        ::kill(pid_t(leftover), SIGKILL);
}

// A pid-file entry naming an unrelated process (/bin/sleep) must leave that process alive, yet the
// file is still overwritten with the new engine's pid.
TEST_F(SidecarSupervisorTest, UnrelatedProcessInThePidFileGetsNoSignal)
{
    const qint64 other = startDetached(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")}, {}, dir.path());
    ASSERT_GT(other, 1);
    QDir().mkpath(QFileInfo(pidPath).path());
    writeFile(pidPath, QByteArray::number(other) + '\n');
    const SidecarRuntimeDescriptor d = startOrFail(configuration());
    EXPECT_FALSE(processGone(other));
    EXPECT_EQ(readFile(pidPath), QByteArray::number(*d.pid) + '\n');
    ::kill(pid_t(other), SIGKILL);
}

// The test's own pid, pid 1, a negative number, a word and a hex string are each unusable. A
// signal to the first would reach this test process itself. Each file is replaced by the new
// engine's pid and deleted on stop.
TEST_F(SidecarSupervisorTest, UnusablePidFilesAreReplacedWithoutSignals)
{
    for (const QByteArray& content : {QByteArray::number(::getpid()) + '\n', QByteArray("1\n"), QByteArray("-7"),
                                      QByteArray("word"), QByteArray("0x1f")}) {
        SCOPED_TRACE(content.toStdString());
        QDir().mkpath(QFileInfo(pidPath).path());
        writeFile(pidPath, content);
        const SidecarRuntimeDescriptor d = startOrFail(configuration());
        EXPECT_EQ(readFile(pidPath), QByteArray::number(*d.pid) + '\n');
        runVoid(supervisor->stop());
        EXPECT_FALSE(QFile::exists(pidPath));
    }
}

// With nothing held, stop still removes the pid file. A second stop with the file already gone
// must complete too.
TEST_F(SidecarSupervisorTest, StopWithNothingHeldOnlyDeletesThePidFile)
{
    QDir().mkpath(QFileInfo(pidPath).path());
    writeFile(pidPath, "12345\n");
    runVoid(supervisor->stop());
    EXPECT_FALSE(QFile::exists(pidPath));
    EXPECT_FALSE(supervisor->pid().has_value());
    runVoid(supervisor->stop()); // and again, with no file
}

namespace {

// The ways an engine ends.
enum class Road { stop, killNow, destructor, nextStartAfterCrash, nextStartAfterCrashAndEngineDeath };

} // namespace

// For five ways an engine ends, three rounds each, three tool shells and their three children must
// all be gone afterwards. This holds even though the engine's dispose leaves them running and each
// sits in a session other than the engine's.
TEST_F(SidecarSupervisorTest, EveryRoadEndsTheToolCommandsInSessionsOfTheirOwn)
{
    // Three tool commands, each a shell in a session of its own with a child, and an engine whose
    // dispose leaves them running (as when dispose outlasts its time): only the supervisor ends them.
    const std::map<QString, QString> tools = {{QStringLiteral("TEST_ENGINE_TOOL"), QStringLiteral("3")},
                                              {QStringLiteral("TEST_ENGINE_DISPOSE"), QStringLiteral("ignore")}};
    const struct {
        const char* name;
        Road road;
    } roads[] = {
        {"stop", Road::stop},
        {"killNow", Road::killNow},
        {"destructor", Road::destructor},
        {"next start after a crash", Road::nextStartAfterCrash},
        {"next start after a crash and the engine's death", Road::nextStartAfterCrashAndEngineDeath},
    };
    for (const auto& r : roads) {
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(std::string(r.name) + ", round " + std::to_string(round));
            QFile::remove(logPath);
            const bool crash = r.road == Road::nextStartAfterCrash || r.road == Road::nextStartAfterCrashAndEngineDeath;

            qint64 engine = 0;
            if (crash) {
                // An engine left by a crashed run: orphaned, recorded in the pid file, carrying the
                // marker its supervisor gave it.
                const QByteArray marker = supervisor->ownerMarker();
                // The owner marker is split at its first '=' into a variable name and value. This
                // gives the detached engine the same marker a launch by this supervisor would, so
                // the next start must end it from the pid file.
                const qsizetype equals = marker.indexOf('=');
                std::map<QString, QString> environment = tools;
                environment[QString::fromUtf8(marker.left(equals))] = QString::fromUtf8(marker.mid(equals + 1));
                environment[QStringLiteral("TEST_ENGINE_LOG")] = logPath;
                environment[QStringLiteral("TEST_ENGINE_FAULT")] = QStringLiteral("silent");
                engine = startDetached(QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH), {QStringLiteral("serve")}, environment,
                                       dir.path());
                ASSERT_GT(engine, 1);
                QDir().mkpath(QFileInfo(pidPath).path());
                writeFile(pidPath, QByteArray::number(engine) + '\n');
            } else {
                SidecarLaunchConfiguration config = configuration();
                for (const auto& [name, value] : tools)
                    config.environment[name] = value;
                engine = startOrFail(config).pid.value_or(0);
                ASSERT_GT(engine, 1);
            }
            // Three "tool-child" lines mean all tools and children are up, giving six pids. Each
            // must be alive and in a different session from the engine, so a signal to the
            // engine's process group alone cannot reach them.
            ASSERT_TRUE(QTest::qWaitFor([&] { return loggedPids(logPath, "tool-child ").size() == 3; }, operationBoundMs));
            QList<qint64> commands = loggedPids(logPath, "tool ") + loggedPids(logPath, "tool-child ");
            ASSERT_EQ(commands.size(), 6);
            for (qint64 command : commands) {
                ASSERT_FALSE(processGone(command)) << command;
                EXPECT_NE(::getsid(pid_t(command)), ::getsid(pid_t(engine))) << command;
            }

            // stop awaits, killNow returns at once, and the destructor runs through reset. On both
            // crash roads the next start does the ending; the second crash road first kills the
            // engine itself, so only its tools remain, then falls through.
            switch (r.road) {
            case Road::stop:
                runVoid(supervisor->stop());
                break;
            case Road::killNow:
                supervisor->killNow();
                break;
            case Road::destructor:
                supervisor.reset();
                break;
            case Road::nextStartAfterCrashAndEngineDeath:
                ::kill(pid_t(engine), SIGKILL);
                ASSERT_TRUE(waitUntilGone(engine, operationBoundMs));
                [[fallthrough]];
            case Road::nextStartAfterCrash: {
                const SidecarRuntimeDescriptor d = startOrFail(configuration());
                EXPECT_NE(d.pid, engine);
                break;
            }
            }
            EXPECT_TRUE(waitUntilGone(engine, operationBoundMs));
            for (qint64 command : commands) {
                EXPECT_TRUE(waitUntilGone(command, operationBoundMs)) << command;
                if (!processGone(command))
                    ::kill(pid_t(command), SIGKILL);
            }
            // After the destructor road a supervisor is rebuilt with the same pid path and clock,
            // so the closing stop and TearDown have one to call.
            if (!supervisor)
                supervisor = std::make_unique<SidecarSupervisor>(pidPath, clock.clock());
            runVoid(supervisor->stop());
        }
    }
}

} // namespace sidecar_supervisor_tests
