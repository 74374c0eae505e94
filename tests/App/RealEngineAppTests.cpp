// The built app, started the way a script starts it: offscreen, with a private home, keyring and
// runtime folder, a project folder chosen and onboarding done, the status file and a way to quit
// (its own auto-exit, or SIGTERM). The status file tells how far it got; /proc tells whether the
// engine led its own process group and whether anything of it outlived the app.

#include "Persistence/AppPreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace real_engine_app_tests {

namespace {

const QString appPath = QStringLiteral(QUELT_TEST_APP_PATH);
const QString enginePath = QStringLiteral(QUELT_TEST_ENGINE_PATH);
// The engine boots in 1 to 2 s alone, in half a minute or more on a machine busy with other engines.
constexpr int engineBootBoundMs = 240'000;
constexpr int processBoundMs = 30'000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProcStat {
    char state = '?';
    qint64 processGroup = 0;
};

// Fields of /proc/<pid>/stat; none when the process is gone.
std::optional<ProcStat> procStat(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return std::nullopt;
    return ProcStat{fields[0][0], fields[2].toLongLong()};
}

bool running(qint64 pid)
{
    const auto stat = procStat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
}

// Live processes in process group `group`, or whose environment holds `environmentEntry`.
QList<qint64> leftovers(qint64 group, const QByteArray& environmentEntry)
{
    QList<qint64> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || !running(pid))
            continue;
        const auto stat = procStat(pid);
        const QList<QByteArray> environment = readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
        if ((stat && stat->processGroup == group) || environment.contains(environmentEntry))
            found << pid;
    }
    return found;
}

// A session bus and a gnome-keyring of their own, the keyring unlocked and holding the z-ai key,
// so the app reads its provider key the way it does on a desktop.
class PrivateKeyring {
public:
    ~PrivateKeyring()
    {
        for (QProcess* process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(processBoundMs))
                    process->kill();
                process->waitForFinished(processBoundMs);
            }
        }
    }

    // Empty when it is ready, else why not.
    QString start(const QString& folder, const QString& zAiKey)
    {
        for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        }
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--print-address=1")});
        if (!QTest::qWaitFor([&] { return m_bus.canReadLine() || m_bus.state() == QProcess::NotRunning; }, processBoundMs)
            || !m_bus.canReadLine())
            return QStringLiteral("the session bus did not start");
        address = QString::fromUtf8(m_bus.readLine().trimmed());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("HOME"), folder);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        m_keyring.setProcessEnvironment(environment);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
        // A password on standard input creates and unlocks the login collection without a prompt.
        m_keyring.write("queltcode-test");
        m_keyring.closeWriteChannel();

        // Only once it owns the name may anyone ask for it, or the bus would start another keyring.
        const auto owned = [&] {
            QProcess ask;
            ask.setProcessEnvironment(environment);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.freedesktop.secrets")});
            return ask.waitForFinished(processBoundMs) && ask.readAllStandardOutput().contains("boolean true");
        };
        if (!QTest::qWaitFor(owned, processBoundMs))
            return QStringLiteral("the keyring did not come up on the bus");

        QProcess store;
        store.setProcessEnvironment(environment);
        store.start(QStringLiteral("secret-tool"),
                    {QStringLiteral("store"), QStringLiteral("--label=QueltCode z-ai"), QStringLiteral("xdg:schema"),
                     QStringLiteral("is.dorvane.code.GenericPassword"), QStringLiteral("service"),
                     QStringLiteral("is.dorvane.code.providerKeys"), QStringLiteral("account"), QStringLiteral("z-ai")});
        store.write(zAiKey.toUtf8());
        store.closeWriteChannel();
        if (!store.waitForFinished(processBoundMs) || store.exitCode() != 0)
            return QStringLiteral("the key could not be stored: ") + QString::fromUtf8(store.readAllStandardError());
        return {};
    }

    QString address;

private:
    QProcess m_bus;
    QProcess m_keyring;
};

class RealEngineApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(enginePath).isExecutable())
            GTEST_SKIP() << "the engine is not installed (scripts/install-engine.sh)";
        if (!QFileInfo(appPath).isExecutable())
            GTEST_SKIP() << "the app is not built (target QueltCodeMac)";
        ASSERT_TRUE(root.isValid());
        for (const QString& folder : {home, project, runtime, keyringFolder})
            ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& folder : {runtime, keyringFolder})
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString why = keyring.start(keyringFolder, zAiKey);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();

        // The preferences as the app left them after onboarding, in the file it reads.
        const AppPreferencesStore preferences =
            AppPreferencesStore::iniFile(home + QStringLiteral("/.config/QueltCode/QueltCode.conf"));
        preferences.saveLanguage(AppLanguage::en);
        preferences.saveWorkspacePath(project);
        preferences.saveOnboardingCompleted(true);
    }

    void TearDown() override
    {
        for (QProcess* process : {&app, &secondApp}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(processBoundMs);
            }
        }
        if (enginePid > 0 && running(enginePid))
            ::kill(-static_cast<pid_t>(enginePid), SIGKILL);
    }

    void startApp(std::optional<int> autoExitSeconds) { launch(app, autoExitSeconds); }

    // Starts the app in `process`, with the test's home, keyring and status file.
    void launch(QProcess& process, std::optional<int> autoExitSeconds)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys()) {
            if (name.startsWith(QStringLiteral("QUELT_")) || name.startsWith(QStringLiteral("XDG_")))
                environment.remove(name);
        }
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.address);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.insert(QStringLiteral("QUELT_DESKTOP_STATUS_FILE"), statusFile);
        environment.insert(QStringLiteral("QUELT_DEV_DISABLE_UPDATES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QUELT_SIDECAR_TIMEOUT_SECONDS"), QString::number(engineBootBoundMs / 1000));
        if (autoExitSeconds)
            environment.insert(QStringLiteral("QUELT_DESKTOP_AUTO_EXIT_SECONDS"), QString::number(*autoExitSeconds));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root.path());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // Running as root, the engine would ignore its read-only profile folder; as the other
        // real-engine tests do, the app and what it starts run without capabilities.
        if (::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            process.start(QStringLiteral("setpriv"),
                          {QStringLiteral("--bounding-set=-all"), QStringLiteral("--inh-caps=-all"), appPath});
        else
            process.start(appPath, {});
        ASSERT_TRUE(process.waitForStarted(processBoundMs));
    }

    QStringList statusLines() const
    {
        QStringList lines;
        for (const QByteArray& line : readFile(statusFile).split('\n'))
            if (!line.isEmpty())
                lines << QString::fromUtf8(line);
        return lines;
    }

    // Waits for the "sidecar-pid" record (or the app's end) and checks the engine it names.
    void awaitEngine()
    {
        // A time-out is not failed here: the checks below say what was missing.
        (void)QTest::qWaitFor([&] { return statusLines().filter(QStringLiteral("sidecar-pid")).size() > 0
                                           || app.state() == QProcess::NotRunning; },
                              engineBootBoundMs);
        const QStringList records = statusLines().filter(QStringLiteral("sidecar-pid"));
        ASSERT_EQ(records.size(), 1) << statusLines().join(QLatin1Char('\n')).toStdString();
        const QString detail = QStringLiteral("\"detail\":\"");
        const qsizetype at = records[0].indexOf(detail);
        ASSERT_GE(at, 0);
        enginePid = records[0].mid(at + detail.size()).section(QLatin1Char('"'), 0, 0).toLongLong();
        ASSERT_GT(enginePid, 1);

        const auto stat = procStat(enginePid);
        ASSERT_TRUE(stat && running(enginePid)) << "the engine is gone already";
        EXPECT_EQ(stat->processGroup, enginePid) << "the engine leads its own process group";
        // The key from the keyring reached the engine.
        const QList<QByteArray> environment = readFile(QStringLiteral("/proc/%1/environ").arg(enginePid)).split('\0');
        EXPECT_TRUE(environment.contains("ZHIPU_API_KEY=" + zAiKey.toUtf8()));
    }

    void expectCleanQuit()
    {
        ASSERT_TRUE(app.waitForFinished(engineBootBoundMs)) << "the app did not quit";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);

        QStringList phases;
        for (const QString& line : statusLines())
            phases << line.section(QStringLiteral("\"phase\":\""), 1).section(QLatin1Char('"'), 0, 0);
        EXPECT_EQ(phases, (QStringList{QStringLiteral("launch"), QStringLiteral("ui-ready"), QStringLiteral("sidecar-pid"),
                                       QStringLiteral("terminate-requested"), QStringLiteral("sidecar-stopped"),
                                       QStringLiteral("terminate")}))
            << statusLines().join(QLatin1Char('\n')).toStdString();

        // Nothing of the engine outlives the app: not the engine, not its group, nothing that
        // runs with the app's home.
        const QByteArray homeEntry = "HOME=" + home.toUtf8();
        QList<qint64> left;
        (void)QTest::qWaitFor([&] { return (left = leftovers(enginePid, homeEntry)).isEmpty(); }, processBoundMs);
        QStringList described;
        for (qint64 pid : left)
            described << QStringLiteral("%1 %2").arg(pid).arg(QString::fromUtf8(
                             readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' ')));
        EXPECT_TRUE(left.isEmpty()) << "left running: " << described.join(QStringLiteral("; ")).toStdString();
        EXPECT_FALSE(running(enginePid));
    }

    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString project = root.filePath(QStringLiteral("project"));
    QString runtime = root.filePath(QStringLiteral("runtime"));
    QString keyringFolder = root.filePath(QStringLiteral("keyring"));
    QString statusFile = root.filePath(QStringLiteral("status.jsonl"));
    QString zAiKey = QStringLiteral("zai-test-key-0123456789");
    PrivateKeyring keyring;
    QProcess app;
    QProcess secondApp;
    qint64 enginePid = 0;
};

TEST_F(RealEngineApp, QuitsByItselfAfterFifteenSecondsStoppingTheEngineInTime)
{
    startApp(15);
    awaitEngine();
    expectCleanQuit();
}

TEST_F(RealEngineApp, QuitsOnSigtermStoppingTheEngineInTime)
{
    startApp(std::nullopt);
    awaitEngine();
    ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
    expectCleanQuit();
}

TEST_F(RealEngineApp, ASecondLaunchLeavesTheFirstOnesEngineAlone)
{
    startApp(std::nullopt);
    awaitEngine();
    const QString pidFile = home + QStringLiteral("/.local/share/QueltCode/sidecar/opencode.pid");
    const QByteArray recorded = QByteArray::number(enginePid) + '\n';
    ASSERT_EQ(readFile(pidFile), recorded);

    // It hands over to the running app and ends, touching neither the engine nor its pid file.
    launch(secondApp, std::nullopt);
    ASSERT_TRUE(secondApp.waitForFinished(engineBootBoundMs)) << "the second launch did not end";
    EXPECT_EQ(secondApp.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(secondApp.exitCode(), 0);
    EXPECT_TRUE(running(enginePid));
    EXPECT_EQ(readFile(pidFile), recorded);

    ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
    expectCleanQuit();
}

} // namespace

} // namespace real_engine_app_tests
