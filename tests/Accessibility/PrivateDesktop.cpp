#include "PrivateDesktop.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Generous: Xvfb and the bus start in well under a second alone, far slower on a loaded machine.
constexpr int startBoundMs = 60'000;
constexpr int endBoundMs = 20'000;

qint64 nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// The first line written to `fd` (without its newline), empty if the writer ended or the bound passed.
QByteArray readLine(int fd)
{
    QByteArray line;
    const qint64 deadline = nowMs() + startBoundMs;
    while (true) {
        const qint64 left = deadline - nowMs();
        if (left <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return line.isEmpty() ? QByteArray() : line;
        if (c == '\n')
            return line;
        line += c;
    }
}

bool waitGone(pid_t pid, int boundMs)
{
    const qint64 deadline = nowMs() + boundMs;
    while (nowMs() < deadline) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        usleep(20'000);
    }
    return false;
}

} // namespace

PrivateDesktop::~PrivateDesktop()
{
    // Last started, first ended: the launcher (with the accessibility bus and registry it started)
    // before the X server and the session bus it uses.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
        kill(-*it, SIGTERM);
        if (!waitGone(*it, endBoundMs)) {
            kill(-*it, SIGKILL);
            waitGone(*it, endBoundMs);
        }
        // Whatever else of the group is left (the launcher's own bus and registry).
        kill(-*it, SIGKILL);
    }
    if (!m_runtime.isEmpty())
        QDir(QString::fromLocal8Bit(m_runtime)).removeRecursively();
}

pid_t PrivateDesktop::spawn(const std::vector<QByteArray>& arguments, const std::vector<QByteArray>& environment,
                            int reportFd, QByteArray* line)
{
    int report[2] = {-1, -1};
    if (line && pipe2(report, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        bool replaced = false;
        for (const QByteArray& override : environment)
            replaced = replaced || variable.startsWith(override.left(override.indexOf('=') + 1));
        if (!replaced)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (const QByteArray& variable : variables)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);

    // Called before any thread exists, so fork and exec are safe here.
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (line) {
            if (report[1] == reportFd)
                fcntl(reportFd, F_SETFD, 0);
            else
                dup2(report[1], reportFd);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);
        m_groups.push_back(pid);
    }
    if (line) {
        close(report[1]);
        if (pid > 0)
            *line = readLine(report[0]).trimmed();
        close(report[0]);
    }
    return pid;
}

void PrivateDesktop::start()
{
    m_error.clear();
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString launcher = QStandardPaths::findExecutable(
        QStringLiteral("at-spi-bus-launcher"), {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")});
    if (dbus.isEmpty() || xvfb.isEmpty() || launcher.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon, Xvfb and at-spi-bus-launcher are needed (scripts/setup.sh installs them)");
        return;
    }

    QByteArray address;
    spawn({dbus.toLocal8Bit(), "--session", "--nofork", "--nopidfile", "--print-address=3"}, {}, 3, &address);
    if (address.isEmpty()) {
        m_error = QStringLiteral("the session bus did not start");
        return;
    }
    m_sessionBus = address;

    // The server picks a free display and writes its number: no collision with another test's.
    QByteArray number;
    spawn({xvfb.toLocal8Bit(), "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, {}, 3, &number);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    m_display = ":" + number;

    // The accessibility bus's socket goes into the runtime folder; a private one keeps it apart.
    QByteArray runtime = QDir::tempPath().toLocal8Bit() + "/quelt-a11y-XXXXXX";
    if (!mkdtemp(runtime.data())) {
        m_error = QStringLiteral("no runtime folder");
        return;
    }
    m_runtime = runtime;
    const pid_t bus = spawn({launcher.toLocal8Bit(), "--launch-immediately"},
                            {"DISPLAY=" + m_display, "DBUS_SESSION_BUS_ADDRESS=" + m_sessionBus,
                             "XDG_RUNTIME_DIR=" + m_runtime},
                            -1, nullptr);
    if (bus <= 0)
        m_error = QStringLiteral("at-spi-bus-launcher did not start");
}
