// A small stand-in for the coding engine that speaks its launch contract:
//   quelt-test-engine serve --hostname <host> --port <port>
// prints "opencode server listening on http://<host>:<port>", answers GET /global/health and
// POST /global/dispose with Basic auth (OPENCODE_SERVER_USERNAME / OPENCODE_SERVER_PASSWORD), and
// ends on TERM. It always listens on 127.0.0.1 at a port of its own choosing.
//
// Faults and extras, chosen by environment variables:
//   TEST_ENGINE_FAULT   silent          never prints a listening line
//                       split-line      prints the line in three writes, split inside a UTF-8 character
//                       foreign-host    names 127.0.0.2 (a trap that records connections) in the line
//                       never-healthy   health answers {"healthy":false,...}
//                       exit-early      prints one line to standard error and exits with status 3
//                       ignore-term     ignores SIGTERM
//   TEST_ENGINE_STREAM  stderr          prints the listening line on standard error
//   TEST_ENGINE_TOOL    <count>         starts that many "tool commands" in sessions of their own, as
//                                       the real engine's tools run: a shell that runs a long sleep
//                                       as its child; dispose ends them
//   TEST_ENGINE_DISPOSE ignore          dispose answers but leaves the tool commands running
//   TEST_ENGINE_LOG     <path>          appends one line per event: "started <pid> <pgid>",
//                                       "env <NAME>" for each QUELT_/OPENCODE_ variable (names only),
//                                       "tool <pid>", "tool-child <pid>" (the shell's sleep),
//                                       "request <METHOD> <path> <auth ok|bad>",
//                                       "line printed" (once the listening line is out),
//                                       "dispose", "trap connection"

#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

// Built with the sanitizers like everything else; a leak report at exit would pollute the output
// the tests read.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

QByteArray g_logPath;

void logEvent(const QByteArray& line)
{
    if (g_logPath.isEmpty())
        return;
    const int fd = ::open(g_logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    ::close(fd);
}

void writeOut(int fd, const QByteArray& bytes)
{
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
}

QByteArray argument(const QStringList& arguments, const QString& name, const QByteArray& fallback)
{
    const qsizetype index = arguments.indexOf(name);
    if (index < 0 || index + 1 >= arguments.size())
        return fallback;
    return arguments.at(index + 1).toUtf8();
}

pid_t startToolCommand()
{
    // The shell logs its child itself; it outlives every wait of a test.
    const QByteArray script = "sleep 1000 & echo \"tool-child $!\" >> \"$TEST_ENGINE_LOG\"; wait";
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::execlp("sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QByteArray fault = environment.value(QStringLiteral("TEST_ENGINE_FAULT")).toUtf8();
    g_logPath = environment.value(QStringLiteral("TEST_ENGINE_LOG")).toUtf8();
    const int lineFd = environment.value(QStringLiteral("TEST_ENGINE_STREAM")) == QLatin1String("stderr") ? 2 : 1;

    logEvent("started " + QByteArray::number(::getpid()) + ' ' + QByteArray::number(::getpgrp()));
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("QUELT_")) || name.startsWith(QLatin1String("OPENCODE_")))
            logEvent("env " + name.toUtf8());

    if (fault == "exit-early") {
        writeOut(2, "test engine: cannot open the project\n");
        return 3;
    }
    if (fault == "ignore-term")
        std::signal(SIGTERM, SIG_IGN);

    QList<pid_t> tools;
    const int toolCount = environment.value(QStringLiteral("TEST_ENGINE_TOOL")).toInt();
    for (int i = 0; i < toolCount; ++i) {
        tools << startToolCommand();
        logEvent("tool " + QByteArray::number(tools.last()));
    }
    const bool disposeEndsTools = environment.value(QStringLiteral("TEST_ENGINE_DISPOSE")) != QLatin1String("ignore");

    const QByteArray expected =
        "Basic "
        + (environment.value(QStringLiteral("OPENCODE_SERVER_USERNAME")) + QLatin1Char(':')
           + environment.value(QStringLiteral("OPENCODE_SERVER_PASSWORD")))
              .toUtf8()
              .toBase64();
    const bool healthy = fault != "never-healthy";

    TestHttpServer server;
    server.setFallback([&](const TestHttpServer::Request& request) {
        const bool authorized = request.header("authorization") == expected;
        logEvent("request " + request.method + ' ' + request.path + (authorized ? " auth ok" : " auth bad"));
        if (!authorized)
            return TestHttpServer::json(401, R"({"error":"unauthorized"})");
        if (request.method == "GET" && request.path == "/global/health")
            return TestHttpServer::json(200, healthy ? R"({"healthy":true,"version":"test-engine"})"
                                                     : R"({"healthy":false,"version":"test-engine"})");
        if (request.method == "POST" && request.path == "/global/dispose") {
            logEvent("dispose");
            if (disposeEndsTools) {
                for (const pid_t tool : tools)
                    ::kill(-tool, SIGKILL);
                tools.clear();
            }
            return TestHttpServer::json(200, "true");
        }
        return TestHttpServer::json(404, R"({"error":"not found"})");
    });

    const QByteArray host = argument(arguments, QStringLiteral("--hostname"), "127.0.0.1");
    const QByteArray port = QByteArray::number(server.port());
    const QByteArray prefix = "opencode server listening on ";

    QTcpServer trap;
    if (fault == "foreign-host") {
        QObject::connect(&trap, &QTcpServer::newConnection, [&trap] {
            logEvent("trap connection");
            while (auto* socket = trap.nextPendingConnection())
                socket->abort();
        });
        if (!trap.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0))
            return 4;
        writeOut(lineFd, prefix + "http://127.0.0.2:" + QByteArray::number(trap.serverPort()) + "\n");
        logEvent("line printed");
    } else if (fault == "split-line") {
        // "é" is C3 A9 in UTF-8: the first write ends inside it.
        writeOut(lineFd, "opencode server \xc3");
        QTimer::singleShot(150, [=] { writeOut(lineFd, "\xa9 listening on http://" + host.left(4)); });
        QTimer::singleShot(300, [=] {
            writeOut(lineFd, host.mid(4) + ":" + port + "\n");
            logEvent("line printed");
        });
    } else if (fault != "silent") {
        writeOut(lineFd, prefix + "http://" + host + ":" + port + "\n");
        logEvent("line printed");
    }

    return app.exec();
}
