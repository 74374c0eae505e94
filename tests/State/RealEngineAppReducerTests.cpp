// The reducer driving the real engine: a store without a window starts it with the keys in the
// keychain, restarts it when the keys change, and leaves nothing running at the end.

#include "AppFeatureTestSupport.h"
#include "AsyncTestHelpers.h"
#include "ChildCapabilities.h"
#include "Sidecar/SidecarConfigurationFactory.h"
#include "Sidecar/SidecarPidFile.h"
#include "Sidecar/SidecarSupervisor.h"
#include "State/Store.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace real_engine_app_reducer_tests {

using namespace AppFeature;

namespace {

// The engine's environment as the system shows it; empty once the process is gone.
QStringList environmentOf(qint32 pid)
{
    // Reading /proc/<pid>/environ fails once the process has exited or cannot be read, and either
    // case gives an empty list rather than an error.
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    // The kernel separates entries with NUL bytes and ends the data with one, so the split leaves
    // an empty last piece, which is skipped.
    for (const QByteArray& entry : file.readAll().split('\0'))
        if (!entry.isEmpty())
            entries << QString::fromUtf8(entry);
    return entries;
}

// Each test gets a private home, a temporary root holding the project and the pid file, and a
// reducer whose sidecar client drives one real supervisor.
class RealEngineAppReducer : public ::testing::Test {
protected:
    PrivateHome home;
    QTemporaryDir root;
    // canonicalPath resolves the temporary root, so the project path contains no symbolic links
    // before the directory is created in SetUp.
    QString project = QDir(root.path()).canonicalPath() + QStringLiteral("/project");
    // One supervisor is shared by the start and stop closures and by TearDown, so every path that
    // stops the engine reaches the same process and pid file.
    std::shared_ptr<SidecarSupervisor> supervisor =
        std::make_shared<SidecarSupervisor>(root.filePath(QStringLiteral("opencode.pid")));
    AppFeatureHarness harness;
    Reducer reducer = harness.reducer();

    void SetUp() override
    {
        // The test skips when no engine executable is installed at the configured path.
        if (!QFileInfo(QStringLiteral(QUELT_TEST_ENGINE_PATH)).isExecutable())
            GTEST_SKIP() << "the engine is not installed (scripts/install-engine.sh)";
        // An ASSERT in SetUp returns from SetUp only, but gtest then skips the test body.
        ASSERT_TRUE(dropCapabilitiesForChildren());
        QDir().mkpath(project);

        const SidecarBundle bundle = SidecarBundle::at(QFileInfo(QStringLiteral(QUELT_TEST_RESOURCES_DIR)).path(),
                                                       QStringLiteral(QUELT_TEST_RESOURCES_DIR));
        // A fresh configuration is built on each request from the current system environment.
        // QUELT_SIDECAR_EXECUTABLE is removed so the caller's environment cannot override what the
        // factory chooses.
        reducer.sidecarClient.makeDefaultConfiguration = [home = home.path(), project = project, bundle] {
            SidecarConfigurationFactory::ProcessInfo info{QProcessEnvironment::systemEnvironment(), home, project, bundle};
            info.environment.remove(QStringLiteral("QUELT_SIDECAR_EXECUTABLE"));
            SidecarLaunchConfiguration configuration =
                SidecarConfigurationFactory::defaultOpencodeDevelopmentConfiguration(info);
            configuration.startupRetryBudget = 1;
            // A sanitized engine start beside a busy suite has taken over 20 s.
            configuration.startupTimeoutSeconds = 180;
            return configuration;
        };
        // start and stop forward to the shared supervisor, each closure holding its own shared_ptr
        // copy.
        reducer.sidecarClient.start = [supervisor = supervisor](SidecarLaunchConfiguration configuration,
                                                                CancellationToken token) {
            return supervisor->start(std::move(configuration), std::move(token));
        };
        reducer.sidecarClient.stop = [supervisor = supervisor] { return supervisor->stop(); };

        // Onboarding is marked done and the workspace is the project, so the store starts as it
        // would for a returning user with this folder.
        reducer.appPreferencesStore.saveOnboardingCompleted(true);
        reducer.appPreferencesStore.saveWorkspacePath(project);
    }

    void TearDown() override
    {
        try {
            // Stop is awaited even when the test failed early. catch (...) swallows any exception,
            // so a failing stop during cleanup cannot add a second error.
            awaitTask(supervisor->stop(), 20000);
        } catch (...) {
        }
    }
};

TEST_F(RealEngineAppReducer, TheEngineRunsWithTheKeychainKeyAndAKeyChangeReplacesIt)
{
    // The key is in the keychain before the store exists, so the first start already sees it.
    reducer.providerKeySync.saveLocal(QStringLiteral("z-ai"), QStringLiteral("first-zai-key"));
    auto store = std::make_unique<Store<State, Action>>(State{}, reducer, Clock::live());

    store->send(actions::Task{});
    // The wait also ends on lastError, so a failed start stops waiting at once instead of running
    // for the full 90 s.
    ASSERT_TRUE(waitUntil([&] { return store->state().sidecarReady || store->state().lastError; }, 90000));
    ASSERT_EQ(store->state().lastError, std::nullopt);
    // value_or(0) turns a missing pid into a failure of the check below.
    const qint32 firstPid = store->state().runtimeDescriptor->pid.value_or(0);
    ASSERT_GT(firstPid, 0);
    // The key reaches the engine as ZHIPU_API_KEY in its process environment.
    EXPECT_TRUE(environmentOf(firstPid).contains(QStringLiteral("ZHIPU_API_KEY=first-zai-key")));
    EXPECT_TRUE(QFileInfo(home.profilePath() + QStringLiteral("/opencode.json")).isFile());
    EXPECT_TRUE(waitUntil([&] { return store->state().sseConnected; }, 30000));

    reducer.providerKeySync.saveLocal(QStringLiteral("z-ai"), QStringLiteral("second-zai-key"));
    // sidecarReady is already false when send returns, so the reducer clears readiness
    // synchronously before the restart.
    store->send(actions::ProviderKeysChanged{});
    EXPECT_FALSE(store->state().sidecarReady);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& descriptor = store->state().runtimeDescriptor;
            // A ready state alone is not enough: only a new pid shows that the restart replaced
            // the engine.
            return (store->state().sidecarReady && descriptor && descriptor->pid != firstPid) ||
                   store->state().lastError;
        },
        90000));
    ASSERT_EQ(store->state().lastError, std::nullopt);
    const qint32 secondPid = store->state().runtimeDescriptor->pid.value_or(0);
    // The first engine must be gone, not just left running beside the second.
    EXPECT_FALSE(SidecarPidFile::isAlive(firstPid));
    ASSERT_TRUE(SidecarPidFile::isAlive(secondPid));
    EXPECT_TRUE(environmentOf(secondPid).contains(QStringLiteral("ZHIPU_API_KEY=second-zai-key")));

    // Quit: every effect first, then the engine.
    store->cancelAll();
    store.reset();
    awaitTask(supervisor->stop(), 20000);
    EXPECT_FALSE(SidecarPidFile::isAlive(secondPid));
    // After stop the supervisor no longer reports any pid.
    EXPECT_EQ(supervisor->pid(), std::nullopt);
}

} // namespace

} // namespace real_engine_app_reducer_tests
