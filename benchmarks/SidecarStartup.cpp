// How much the supervisor adds to the engine's own start-up: the time from start() to the runtime
// descriptor against the time from start() to the engine's listening line, in the same launch.
//
// The engine is started through a small relay script that execs it (so the engine keeps the pid
// the supervisor launched) and notes when each line of its standard output passes by. The relay
// also drops the engine's capabilities when run as root, as the tests do.
//
// Counters per run (averages over the rounds): line_ms (engine's own time to its listening line),
// ready_ms (start() to descriptor), overhead_ms (their difference) and ratio (ready / line).

#include "Sidecar/SidecarConfigurationFactory.h"
#include "Sidecar/SidecarInstructionsConfig.h"
#include "Sidecar/SidecarSupervisor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

#ifdef QUELT_TEST_RESOURCES_DIR
const QString kResources = QStringLiteral(QUELT_TEST_RESOURCES_DIR);
#else
const QString kResources = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Resources");
#endif

const char kRelay[] = R"SH(#!/bin/bash
exec > >(while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line" >> "$BENCH_LINE_LOG"; printf '%s\n' "$line"; done)
if [ "$(id -u)" = 0 ]; then
  exec setpriv --bounding-set=-all --inh-caps=-all "$BENCH_ENGINE" "$@"
fi
exec "$BENCH_ENGINE" "$@"
)SH";

struct StartOutcome {
    bool done = false;
    bool ok = false;
    QString error;
};

QCoro::Task<> startInto(SidecarSupervisor* supervisor, SidecarLaunchConfiguration configuration,
                        std::shared_ptr<StartOutcome> outcome)
{
    try {
        co_await supervisor->start(std::move(configuration), {});
        outcome->ok = true;
    } catch (const SidecarBootstrapError& error) {
        outcome->error = error.description();
    } catch (...) {
        outcome->error = QStringLiteral("unexpected failure");
    }
    outcome->done = true;
}

QCoro::Task<> stopInto(SidecarSupervisor* supervisor, std::shared_ptr<bool> done)
{
    co_await supervisor->stop();
    *done = true;
}

// Seconds since the epoch at which the listening line passed the relay, if it did.
std::optional<double> listeningLineTime(const QString& logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.contains("http://"))
            continue;
        bool ok = false;
        const double seconds = line.left(line.indexOf(' ')).toDouble(&ok);
        if (ok)
            return seconds;
    }
    return std::nullopt;
}

void SidecarStartup(benchmark::State& state)
{
    const QString engine = kResources + QStringLiteral("/opencode");
    if (!QFileInfo(engine).isExecutable()) {
        state.SkipWithError("the engine is not installed (scripts/install-engine.sh)");
        return;
    }
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString project = root.filePath(QStringLiteral("project"));
    QDir().mkpath(home);
    QDir().mkpath(project);
    qputenv("HOME", home.toUtf8());

    const QString relay = root.filePath(QStringLiteral("relay.sh"));
    {
        QFile file(relay);
        file.open(QIODevice::WriteOnly);
        file.write(kRelay);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString lineLog = root.filePath(QStringLiteral("lines.log"));

    const SidecarBundle bundle = SidecarBundle::at(QFileInfo(kResources).path(), kResources);
    const auto profile =
        SidecarInstructionsConfig::prepare(std::nullopt, std::nullopt, std::nullopt, {}, false, bundle);
    SidecarConfigurationFactory::ProcessInfo info{QProcessEnvironment::systemEnvironment(), home, project, bundle};
    info.environment.insert(QStringLiteral("QUELT_SIDECAR_EXECUTABLE"), relay);
    info.environment.remove(QStringLiteral("QUELT_SIDECAR_ARGS"));
    SidecarLaunchConfiguration configuration = SidecarConfigurationFactory::defaultOpencodeDevelopmentConfiguration(info);
    for (const auto& [name, value] : profile.environment)
        configuration.environment[name] = value;
    configuration.environment[QStringLiteral("BENCH_ENGINE")] = engine;
    configuration.environment[QStringLiteral("BENCH_LINE_LOG")] = lineLog;
    configuration.workingDirectory = project;
    configuration.startupRetryBudget = 1;

    SidecarSupervisor supervisor(root.filePath(QStringLiteral("opencode.pid")));
    double lineTotal = 0;
    double readyTotal = 0;
    int rounds = 0;
    for (auto _ : state) {
        QFile::remove(lineLog);
        const double begin = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        auto outcome = std::make_shared<StartOutcome>();
        startInto(&supervisor, configuration, outcome);
        if (!QTest::qWaitFor([&] { return outcome->done; }, 60000)) {
            state.SkipWithError("start did not end within a minute");
            return;
        }
        const double ready = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        const auto line = listeningLineTime(lineLog);

        auto stopped = std::make_shared<bool>(false);
        stopInto(&supervisor, stopped);
        if (!QTest::qWaitFor([&] { return *stopped; }, 10000)) {
            state.SkipWithError("stop did not end within ten seconds");
            return;
        }

        if (!outcome->ok || !line) {
            state.SkipWithError(outcome->ok ? "no listening line seen" : outcome->error.toUtf8().constData());
            return;
        }
        state.SetIterationTime(ready - begin);
        lineTotal += *line - begin;
        readyTotal += ready - begin;
        ++rounds;
    }
    if (rounds == 0)
        return;
    const double lineMs = lineTotal / rounds * 1000.0;
    const double readyMs = readyTotal / rounds * 1000.0;
    state.counters["line_ms"] = lineMs;
    state.counters["ready_ms"] = readyMs;
    state.counters["overhead_ms"] = readyMs - lineMs;
    state.counters["ratio"] = readyMs / lineMs;
    state.counters["interval_ms"] = double(configuration.healthcheckIntervalMilliseconds);
}

BENCHMARK(SidecarStartup)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
