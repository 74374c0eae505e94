// The app's start-up against a minimal Qt window, in the same run: the time from launching the
// process to its first painted frame, and the process's own memory once it idles.
//
// The app is the built QueltCodeMac, started offscreen with a private home where a project folder
// is chosen and onboarding is done, so it starts the engine right after its first frame, as it
// does for a user. Nothing waits for the engine, and the engine (a process of its own) is not
// counted. The first frame is the "ui-ready" record of the status file, written as soon as the
// root view's first paint is out. The reference is this program run with --minimal-window: one
// plain QWidget of the same size that writes the same record after its first paint.
//
// Counters (averages over the iterations): app_ms and minimal_ms (launch to first frame),
// ratio_ms; app_rss_mb and minimal_rss_mb (resident memory 3 s after the first frame), ratio_rss.
// Measure in a Release build.

#include "Persistence/AppPreferencesStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

constexpr int idleMilliseconds = 3000;
constexpr int boundMilliseconds = 60'000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "VmRSS:" line of /proc/<pid>/status, in MB.
double residentMegabytes(qint64 pid)
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct Launch {
    double firstFrameMs = 0;
    double residentMb = 0;
    QString error;
};

Launch launch(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
              const QString& statusFile)
{
    QFile::remove(statusFile);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    Launch result;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(boundMilliseconds))
        return Launch{.error = program + QStringLiteral(" did not start")};
    while (!readFile(statusFile).contains("\"ui-ready\"")) {
        if (process.state() == QProcess::NotRunning || clock.elapsed() > boundMilliseconds) {
            result.error = program + QStringLiteral(" painted no frame");
            break;
        }
        QThread::usleep(200);
    }
    result.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    if (result.error.isEmpty()) {
        QThread::msleep(idleMilliseconds);
        result.residentMb = residentMegabytes(process.processId());
    }
    // The app quits its own way (engine stopped); the reference just ends.
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(boundMilliseconds)) {
        process.kill();
        process.waitForFinished(boundMilliseconds);
    }
    return result;
}

QProcessEnvironment baseEnvironment(const QString& home, const QString& statusFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QStringLiteral("QUELT_")) || name.startsWith(QStringLiteral("XDG_")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No keyring: the keychain reads nothing, at once.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(QStringLiteral("QUELT_DESKTOP_STATUS_FILE"), statusFile);
    environment.insert(QStringLiteral("QUELT_DEV_DISABLE_UPDATES"), QStringLiteral("1"));
    return environment;
}

void BM_AppStartupAgainstMinimalWindow(benchmark::State& state)
{
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString project = root.filePath(QStringLiteral("project"));
    const QString statusFile = root.filePath(QStringLiteral("status.jsonl"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(project);
    const AppPreferencesStore preferences =
        AppPreferencesStore::iniFile(home + QStringLiteral("/.config/QueltCode/QueltCode.conf"));
    preferences.saveLanguage(AppLanguage::en);
    preferences.saveWorkspacePath(project);
    preferences.saveOnboardingCompleted(true);

    const QProcessEnvironment environment = baseEnvironment(home, statusFile);
    const QString app = QStringLiteral(QUELT_APP_PATH);
    // As root the engine would ignore its read-only profile folder; it runs without capabilities,
    // as in the tests.
    const bool dropCapabilities = ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
    const QString appProgram = dropCapabilities ? QStringLiteral("setpriv") : app;
    const QStringList appArguments = dropCapabilities
        ? QStringList{QStringLiteral("--bounding-set=-all"), QStringLiteral("--inh-caps=-all"), app}
        : QStringList{};

    double appMs = 0, minimalMs = 0, appMb = 0, minimalMb = 0;
    int rounds = 0;
    for (auto _ : state) {
        const Launch minimal = launch(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimal-window")},
                                      environment, statusFile);
        const Launch measured = launch(appProgram, appArguments, environment, statusFile);
        if (!minimal.error.isEmpty() || !measured.error.isEmpty()) {
            state.SkipWithError((minimal.error + measured.error).toStdString().c_str());
            return;
        }
        state.SetIterationTime(measured.firstFrameMs / 1000.0);
        appMs += measured.firstFrameMs;
        minimalMs += minimal.firstFrameMs;
        appMb += measured.residentMb;
        minimalMb += minimal.residentMb;
        ++rounds;
    }
    if (rounds == 0)
        return;
    state.counters["app_ms"] = appMs / rounds;
    state.counters["minimal_ms"] = minimalMs / rounds;
    state.counters["ratio_ms"] = appMs / minimalMs;
    state.counters["app_rss_mb"] = appMb / rounds;
    state.counters["minimal_rss_mb"] = minimalMb / rounds;
    state.counters["ratio_rss"] = appMb / minimalMb;
}
BENCHMARK(BM_AppStartupAgainstMinimalWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The reference: one plain window, the record written once its first frame is out.
class MinimalWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x0f, 0x11, 0x17));
        if (std::exchange(m_painted, true))
            return;
        QTimer::singleShot(0, this, [] {
            QFile file(qEnvironmentVariable("QUELT_DESKTOP_STATUS_FILE"));
            if (file.open(QIODevice::Append))
                file.write("{\"phase\":\"ui-ready\"}\n");
        });
    }

private:
    bool m_painted = false;
};

int runMinimalWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    MinimalWindow window;
    window.resize(1200, 760);
    window.show();
    return application.exec();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minimal-window") == 0)
            return runMinimalWindow(argc, argv);
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
