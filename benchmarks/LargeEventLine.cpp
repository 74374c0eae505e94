// The peak memory one large event line costs: a tool part whose output is 15 MiB (a command that
// printed a lot), streamed by the engine as one "message.part.updated" line.
//
// - BM_FramingAndParsing: the line fed to the Server-Sent Events framing in 64 KiB reads and the
//   event parsed as the app's event stream does; the parsed event is kept, as the store keeps it.
// - BM_LiveStreamOverHttp: the same line served over loopback HTTP by the test server and read by
//   the app's event stream (live reader, parser) to the consumer.
//
// Both report peak_rss_growth_kib, the growth of the process's peak resident set over the run (the
// peak is reset at its start), and peak_per_line_byte, that growth over the line's size. Run one
// benchmark per process, so one's freed memory is not the other's:
//   bench_LargeEventLine --benchmark_filter=BM_FramingAndParsing
//   bench_LargeEventLine --benchmark_filter=BM_LiveStreamOverHttp
// The parsed event itself holds the output as UTF-16 text, about twice the line's size.
//
// Release build, 15.6 MiB line: before the line was kept as UTF-8 and handed over, 124 MiB (8.0 per
// line byte) framing and parsing, 125-140 MiB over HTTP; after, 78 MiB (5.0) and 95 MiB (6.1).

#include "ProcessMemory.h"

#include "AsyncTestHelpers.h"
#include "Networking/EventStreamClient.h"
#include "Sidecar/SidecarEventStream.h"
#include "TestEngineServer.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <QFile>


namespace {

constexpr qsizetype outputBytes = 15 * 1024 * 1024;


// A tool's output of printable ASCII lines, as a command would print it.
QString largeOutput()
{
    QString output;
    output.reserve(outputBytes);
    for (int i = 0; output.size() < outputBytes; ++i)
        output += QStringLiteral("%1 drwxr-xr-x  2 user user 4096 Dec 13 22:31 build-output-%1\n").arg(i, 8, 10, QLatin1Char('0'));
    output.truncate(outputBytes);
    return output;
}

QByteArray largeLine()
{
    const QString session = QStringLiteral("ses_d8f377e31fferUrCaGXl16XjCt");
    const QJsonObject part{
        {QStringLiteral("id"), QStringLiteral("prt_270c8876e001GO0qY3P4Xe")},
        {QStringLiteral("messageID"), QStringLiteral("msg_270c884b6001TcKO92qmf")},
        {QStringLiteral("sessionID"), session},
        {QStringLiteral("type"), QStringLiteral("tool")},
        {QStringLiteral("tool"), QStringLiteral("bash")},
        {QStringLiteral("callID"), QStringLiteral("call_1")},
        {QStringLiteral("state"), QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                                              {QStringLiteral("input"), QJsonObject{{QStringLiteral("command"), QStringLiteral("ls -lR")}}},
                                              {QStringLiteral("output"), largeOutput()},
                                              {QStringLiteral("title"), QStringLiteral("ls -lR")}}},
    };
    return TestEngineServer::event(QStringLiteral("message.part.updated"),
                                   QJsonObject{{QStringLiteral("sessionID"), session}, {QStringLiteral("part"), part}},
                                   QStringLiteral("/home/user/project"));
}

const QByteArray& line()
{
    static const QByteArray bytes = largeLine();
    return bytes;
}

bool holdsTheOutput(const std::optional<SidecarEvent>& event)
{
    return event && event->properties.part && event->properties.part->toolState
           && event->properties.part->toolState->output
           && event->properties.part->toolState->output->size() == outputBytes;
}

void report(benchmark::State& state, long startKiB)
{
    const long growth = processMemory::peakKiB() - startKiB;
    state.counters["line_kib"] = double(line().size() / 1024);
    state.counters["peak_rss_growth_kib"] = double(growth);
    state.counters["peak_per_line_byte"] = double(growth) * 1024.0 / double(line().size());
}

void BM_FramingAndParsing(benchmark::State& state)
{
    const QByteArray framed = "data: " + line() + "\n\n";
    const long start = processMemory::resetPeakKiB();
    for (auto _ : state) {
        ServerSentEventParser parser;
        std::optional<SidecarEvent> kept;
        const auto onEvent = [&](ServerSentEvent&& event) {
            kept = SidecarEvent::parse(std::move(event.data));
            return true;
        };
        for (qsizetype at = 0; at < framed.size(); at += 64 * 1024)
            parser.feed(QByteArrayView(framed).sliced(at, std::min<qsizetype>(64 * 1024, framed.size() - at)), onEvent);
        if (!holdsTheOutput(kept))
            state.SkipWithError("the event did not arrive whole");
        benchmark::DoNotOptimize(kept);
    }
    report(state, start);
}
BENCHMARK(BM_FramingAndParsing)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LiveStreamOverHttp(benchmark::State& state)
{
    const QByteArray framed = "data: " + line() + "\n\n";
    long start = 0;
    for (auto _ : state) {
        TestEngineServer engine;
        engine.setEventStreamGreeting(std::nullopt);
        CancellationToken token;
        auto kept = std::make_shared<std::optional<SidecarEvent>>();
        auto done = std::make_shared<bool>(false);
        [](AsyncStream<SidecarEvent> events, std::shared_ptr<std::optional<SidecarEvent>> out,
           std::shared_ptr<bool> finished) -> QCoro::Task<> {
            try {
                while (auto event = co_await events.next())
                    *out = std::move(event);
            } catch (...) {
            }
            *finished = true;
        }(SidecarEventStream::live().connect(engine.descriptor(), token), kept, done);
        if (!engine.waitForEventStream()) {
            state.SkipWithError("no event stream");
            break;
        }
        start = processMemory::resetPeakKiB();
        // Written a piece at a time while the app reads, as the engine would, so the test server's
        // own socket buffer stays small.
        for (qsizetype at = 0; at < framed.size(); at += 64 * 1024) {
            engine.sendRaw(framed.mid(at, 64 * 1024));
            QCoreApplication::processEvents();
        }
        engine.endEventStreams();
        if (!waitUntil([&] { return *done; }, 120000))
            state.SkipWithError("the stream did not end");
        if (!holdsTheOutput(*kept))
            state.SkipWithError("the event did not arrive whole");
    }
    report(state, start);
}
BENCHMARK(BM_LiveStreamOverHttp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    line(); // built before measuring
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
