/*
 * Has the real engine's bash tool run several shell commands at once and collects the pids each
 * command writes to a file. start queues one scripted model reply with one bash call per command,
 * creates a session and sends a prompt, then polls the pid files until each holds its full count.
 * command builds the shell text for each kind, and pidsIn reads a file back.
 */
#include "EngineToolCommands.h"

#include "AsyncTestHelpers.h"
#include "Models/OpenCodePromptModel.h"
#include "Sidecar/SidecarAPI.h"
#include "TestModelServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace engine_tools {

namespace {

// The bound of each wait: far beyond what a loaded machine needs.
constexpr int boundMs = 120000;

// A missing file gives an empty list, and lines that do not parse to a number above 1 are skipped,
// since toLongLong gives 0 for a blank or partly written line.
QList<qint64> pidsIn(const QString& path)
{
    QFile file(path);
    QList<qint64> pids;
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.trimmed().toLongLong() > 1)
            pids << line.trimmed().toLongLong();
    return pids;
}

// The plain command writes two pids, its shell and the sleep; the stubborn one writes three, the
// outer shell, the setsid shell and its sleep. These counts match perCommand in start.
QString command(Kind kind, const QString& pidFile)
{
    if (kind == Kind::plain)
        return QStringLiteral("echo $$ > '%1'; sleep 1000 & echo $! >> '%1'; wait").arg(pidFile);
    // The inner shell gets the file as $0, so no quotes nest.
    return QStringLiteral("echo $$ > '%1'; setsid sh -c 'trap \"\" TERM; echo $$ >> \"$0\"; "
                          "sleep 1000 & echo $! >> \"$0\"; wait' '%1' & wait")
        .arg(pidFile);
}

} // namespace

QList<qint64> start(const SidecarRuntimeDescriptor& engine, TestModelServer& model, const QString& project,
                    const QString& folder, const QString& tag, Kind kind, int count)
{
    // The number of pids each command's file holds once that command is fully running.
    const int perCommand = kind == Kind::plain ? 2 : 3;
    TestModelServer::Reply reply;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << QDir(folder).filePath(QStringLiteral("%1-command-%2.pids").arg(tag).arg(i));
        const QJsonObject arguments{{"command", command(kind, files.last())}, {"description", QStringLiteral("Wait %1").arg(i)}};
        reply.toolCall(QStringLiteral("bash"), QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    }
    // All the tool calls go into one queued reply, so a single prompt makes the engine run every
    // command.
    model.enqueue(reply);
    try {
        const OCSession session = awaitTask(SidecarAPI::createSession(engine, project, {}), boundMs);
        awaitTask(SidecarAPI::sendPromptAsync(engine, session.id, QStringLiteral("Run the commands"), {}, project,
                                              OpenCodePromptModel::defaultCoding(), {}),
                  boundMs);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the prompt was not taken: " << error.what();
        return {};
    }
    // Each file counts as ready only at exactly perCommand pids, so a file still being written
    // keeps the wait going.
    const bool running = QTest::qWaitFor(
        [&] { return std::all_of(files.begin(), files.end(), [&](const QString& f) { return pidsIn(f).size() == perCommand; }); },
        boundMs);
    QList<qint64> pids;
    for (const QString& file : files)
        pids << pidsIn(file);
    // The pids found so far are returned even when the wait ran out.
    if (!running)
        ADD_FAILURE() << "the commands did not all start; model requests: " << model.turnRequests().size();
    return pids;
}

} // namespace engine_tools
