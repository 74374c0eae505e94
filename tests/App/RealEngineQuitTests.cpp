// The quit road over the real engine while its bash tool runs commands that leave the engine's own
// clean-up behind (sessions of their own, TERM ignored): however the road goes, nothing of the
// engine's tree is left when the app ends. The delegate runs on the test clock, so its 3-second
// budget runs out only when the test says so; the engine and its supervisor run in real time.

#include "AsyncTestHelpers.h"
#include "EngineToolCommands.h"
#include "EngineTurnSupport.h"
#include "Shell/AppDelegate.h"
#include "Sidecar/SidecarPidFile.h"
#include "TestModelServer.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace real_engine_quit_tests {

namespace {

constexpr int boundMs = 120000;

// The processes of `pids` still alive once the signals already sent have had (generous) time to
// act. Waits without running the event loop: once the app has ended nothing of it acts any more,
// so nothing of it may act here either.
QList<qint64> leftAfterTheAppEnded(const QList<qint64>& pids)
{
    const auto alive = [&] {
        QList<qint64> left;
        for (qint64 pid : pids)
            if (SidecarPidFile::isAlive(qint32(pid)))
                left << pid;
        return left;
    };
    const QDeadlineTimer deadline(30000);
    while (!alive().isEmpty() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return alive();
}

TEST(RealEngineQuit, NothingOfTheEnginesTreeOutlivesTheApp)
{
    if (!RealEngine::installed())
        GTEST_SKIP() << "the engine is not installed (scripts/install-engine.sh)";
    struct Case {
        const char* name;
        int requests;     // terminate requests, one right after the other
        bool pastBudget;  // the budget runs out while the engine is being stopped
    };
    const Case cases[] = {
        {"one request", 1, false},
        {"two requests", 2, false},
        {"past the budget", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        TestModelServer model;
        RealEngine engine(model.configContent(QJsonObject{{"permission", QJsonObject{{"bash", "allow"}}}}));
        ASSERT_TRUE(engine.started()) << engine.failure().toStdString();
        const qint32 enginePid = *engine.descriptor().pid;
        QList<qint64> pids = engine_tools::start(engine.descriptor(), model, engine.projectDir(), folder.path(),
                                                 QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')),
                                                 engine_tools::Kind::stubborn);
        ASSERT_EQ(pids.size(), 9);
        pids << enginePid;

        TestClock clock;
        auto log = std::make_shared<QStringList>();
        std::optional<QList<qint64>> left;
        AppDelegate::Environment environment = AppDelegate::Environment::over(engine.supervisor());
        environment.record = [log](const QString& phase, const std::optional<QString>& detail) {
            log->append(detail ? phase + QLatin1Char(' ') + *detail : phase);
        };
        environment.terminateNow = [&left, pids] {
            if (!left)
                left = leftAfterTheAppEnded(pids);
        };
        environment.clock = clock.clock();
        AppDelegate delegate(environment);

        for (int request = 0; request < c.requests; ++request)
            delegate.requestTerminate();
        if (c.pastBudget)
            clock.advance(AppDelegate::sidecarStopBudgetMilliseconds);
        // Without the budget running out, only the stop can have ended the app: within the budget.
        ASSERT_TRUE(QTest::qWaitFor([&] { return left.has_value(); }, boundMs)) << log->join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(left->isEmpty()) << left->size() << " processes of the engine outlived the app";
        const QStringList expected = c.pastBudget
            ? QStringList{"terminate-requested", QStringLiteral("sidecar-forced %1").arg(enginePid), "sidecar-stopped"}
            : QStringList{"terminate-requested", "sidecar-stopped"};
        EXPECT_EQ(*log, expected);
        for (qint64 pid : *left)
            ::kill(pid_t(pid), SIGKILL);
    }
}

} // namespace

} // namespace real_engine_quit_tests
