/*
 * Helpers for the sidecar tests: they poll until a process has ended, read and write whole files,
 * build a launch configuration aimed at the fake test engine, pull pids out of the engine's log,
 * and start programs detached. The log helpers chain: loggedPids filters lines through logLines,
 * which reads through readFile. A missing log therefore yields an empty list rather than a
 * failure.
 */
#include "SidecarTestSupport.h"

#include "Sidecar/SidecarPidFile.h"

#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace sidecar_test {

bool processGone(qint64 pid)
{
    // The pid is narrowed to qint32 before it is handed to SidecarPidFile::isAlive.
    return !SidecarPidFile::isAlive(qint32(pid));
}

bool waitUntilGone(qint64 pid, int timeoutMs)
{
    // Polls processGone while QTest::qWaitFor keeps the event loop running; it returns false if
    // the timeout passes first.
    return QTest::qWaitFor([pid] { return processGone(pid); }, timeoutMs);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // On failure ASSERT_TRUE returns from this void helper, so nothing is written and the path
    // appears in the failure message; the calling test goes on unless it checks for a fatal
    // failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

SidecarLaunchConfiguration testEngineConfiguration(const QString& workingDirectory, const QString& logPath,
                                                   const QString& fault)
{
    SidecarLaunchConfiguration configuration;
    configuration.executablePath = QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH);
    configuration.arguments = {QStringLiteral("serve")};
    configuration.workingDirectory = workingDirectory;
    configuration.hostname = QStringLiteral("127.0.0.1");
    configuration.username = QStringLiteral("queltcode");
    // Each configuration gets a fresh uppercase token, and the same value is passed to the engine
    // as its password.
    configuration.launchToken = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    configuration.healthcheckPath = QStringLiteral("/global/health");
    configuration.startupTimeoutSeconds = 60;
    configuration.healthcheckIntervalMilliseconds = 25;
    configuration.startupRetryBudget = 1;
    // Assigning the whole map replaces any earlier entries; the fault variable is added
    // afterwards, and only when one was asked for.
    configuration.environment = {
        {QStringLiteral("OPENCODE_SERVER_PASSWORD"), configuration.launchToken},
        {QStringLiteral("OPENCODE_SERVER_USERNAME"), configuration.username},
        {QStringLiteral("TEST_ENGINE_LOG"), logPath},
    };
    if (!fault.isEmpty())
        configuration.environment[QStringLiteral("TEST_ENGINE_FAULT")] = fault;
    return configuration;
}

QList<QByteArray> logLines(const QString& logPath, const QByteArray& prefix)
{
    QList<QByteArray> out;
    // A trailing newline leaves an empty last piece, which is kept only when the prefix is empty.
    for (const QByteArray& line : readFile(logPath).split('\n'))
        if (line.startsWith(prefix))
            out << line;
    return out;
}

QList<qint64> loggedPids(const QString& logPath, const QByteArray& prefix)
{
    QList<qint64> pids;
    for (const QByteArray& line : logLines(logPath, prefix))
        pids << line.mid(prefix.size()).trimmed().toLongLong();
    return pids;
}

qint64 startDetached(const QString& program, const QStringList& arguments, const std::map<QString, QString>& environment,
                     const QString& workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    // Starts from this process's environment and overrides only the named variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    // Output goes to the null device, so the detached child writes nothing into the test run's
    // streams.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // The pid starts at 0, so a failed start returns 0.
    if (!process.startDetached(&pid))
        return 0;
    return pid;
}

} // namespace sidecar_test
