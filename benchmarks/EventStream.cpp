// The engine's event stream end to end: a recorded stream of 100,000 events (turns of the real
// engine's shapes: statuses, message and part updates, many text deltas, the "sync" copies) goes
// through the Server-Sent Events framing, the event parser and the delta merger.
//
// - BM_FramingParsingMerging: the three stages on one core, fed 16 KiB reads, time from a test clock
//   that moves 1 ms per event (so merge windows open and close as in a live turn).
// - BM_EventPathBesideRawJson: the parser and the whole path per CPU-second, beside QJsonDocument
//   alone on the same data lines, with their ratios.
// - BM_LiveStreamOverHttp: the same bytes served over loopback HTTP by a producer faster than the
//   app, read by the live reader, parsed and merged on the live clock and taken one event per turn
//   of the event loop, as the app runs it: events per second and the peak growth of the resident set.
// Memory must not grow with the length of the stream (100,000 and 300,000 events).
//
// Release build on a shared, loaded 8-core machine (ranges over runs): before the parser read the
// delta shapes without a QJsonDocument, parser_ratio 0.49-0.71 and path_ratio 0.29-0.56 (the
// document's key lookups alone cost about a third of parsing it); after, parser_ratio 1.67-1.85 and
// path_ratio 0.82-0.92. Over loopback, 300,000 events: 67-105k events/s before, 100-191k after;
// peak growth 1.4-4.3 MiB either way.
//
#include "ProcessMemory.h"

#include "AsyncTestHelpers.h"
#include "Networking/EventStreamClient.h"
#include "Sidecar/DeltaCoalescer.h"
#include "Sidecar/SidecarEventStream.h"
#include "LoopbackStreamServer.h"
#include "StreamRecorder.h"
#include "TestEngineServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <coroutine>
#include <map>
#include <vector>

#include <time.h>

#include <QFile>

#include <unistd.h>

namespace {

constexpr int eventCount = 100'000;

// The resident set now, from /proc/self/statm.
long rssKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The largest growth of the resident set over a run, sampled every 1,000 events.
struct RssWatch {
    long start = rssKiB();
    long peak = start;
    qint64 seen = 0;
    void tick()
    {
        if (++seen % 1000 == 0)
            peak = std::max(peak, rssKiB());
    }
    long growth() const { return std::max(peak, rssKiB()) - start; }
};

QByteArray frame(const QByteArray& json)
{
    return "data: " + json + "\n\n";
}

// The recorded stream: whole turns until `count` events, each state change followed by its "sync"
// copy as the engine sends it.
QByteArray recordedStream(int count)
{
    const QString dir = QStringLiteral("/home/user/project");
    const QString session = QStringLiteral("ses_d8f377e31fferUrCaGXl16XjCt");
    QByteArray bytes;
    int events = 0;
    int turn = 0;
    const auto add = [&](const QByteArray& json) {
        if (events < count) {
            bytes += frame(json);
            ++events;
        }
    };
    const auto addWithSync = [&](const QByteArray& json) {
        add(json);
        add(TestEngineServer::event(QStringLiteral("sync"), QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}, dir));
    };
    while (events < count) {
        const QString message = QStringLiteral("msg_270c884b6001TcKO92qmf%1").arg(turn);
        const QString part = QStringLiteral("prt_270c8876e001GO0qY3P4Xe%1").arg(turn);
        addWithSync(TestEngineServer::statusEvent(session, QStringLiteral("busy"), dir));
        addWithSync(TestEngineServer::event(
            QStringLiteral("message.updated"),
            QJsonObject{{QStringLiteral("sessionID"), session},
                        {QStringLiteral("info"), QJsonObject{{QStringLiteral("id"), message},
                                                             {QStringLiteral("sessionID"), session},
                                                             {QStringLiteral("role"), QStringLiteral("assistant")},
                                                             {QStringLiteral("time"), QJsonObject{{QStringLiteral("created"), 1797188518564.0}}}}}},
            dir));
        addWithSync(TestEngineServer::event(
            QStringLiteral("message.part.updated"),
            QJsonObject{{QStringLiteral("sessionID"), session},
                        {QStringLiteral("part"), QJsonObject{{QStringLiteral("id"), part},
                                                             {QStringLiteral("messageID"), message},
                                                             {QStringLiteral("sessionID"), session},
                                                             {QStringLiteral("type"), QStringLiteral("text")},
                                                             {QStringLiteral("text"), QString()}}}},
            dir));
        for (int i = 0; i < 200; ++i)
            add(TestEngineServer::deltaEvent(session, message, part, QStringLiteral("token%1 ").arg(i), QStringLiteral("text"), dir));
        addWithSync(TestEngineServer::statusEvent(session, QStringLiteral("idle"), dir));
        add(TestEngineServer::event(QStringLiteral("session.idle"), QJsonObject{{QStringLiteral("sessionID"), session}}, dir));
        ++turn;
    }
    return bytes;
}

const QByteArray& stream(int count)
{
    static std::map<int, QByteArray> recorded;
    auto found = recorded.find(count);
    if (found == recorded.end())
        found = recorded.emplace(count, recordedStream(count)).first;
    return found->second;
}

void BM_FramingParsingMerging(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray& bytes = stream(count);
    qint64 delivered = 0;
    long rssGrowth = 0;
    for (auto _ : state) {
        RssWatch rss;
        TestClock clock;
        qint64 out = 0;
        DeltaCoalescer coalescer(150, clock.clock(), [&out](SidecarEvent) { ++out; });
        ServerSentEventParser parser;
        const auto onEvent = [&](ServerSentEvent&& event) {
            if (auto parsed = SidecarEvent::parse(event.data))
                coalescer.receive(std::move(*parsed));
            clock.advance(1);
            rss.tick();
            return true;
        };
        for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024)
            parser.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(16 * 1024, bytes.size() - at)), onEvent);
        coalescer.finish();
        delivered = out;
        rssGrowth = std::max(rssGrowth, rss.growth());
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["delivered_events"] = double(delivered);
    state.counters["rss_growth_kib"] = double(rssGrowth);
}
BENCHMARK(BM_FramingParsingMerging)->Arg(eventCount)->Arg(3 * eventCount)->Unit(benchmark::kMillisecond)->Iterations(3);

// The share of the event path that is more than reading JSON: on the same recorded data lines, per
// CPU-second of this thread, QJsonDocument::fromJson alone, the event parser, and the whole path
// (framing, parser, merger), each measured three times in turn and the best kept. The ratios are
// what matters: parser_ratio and path_ratio are the parser's and the path's rate over the raw rate.
void BM_EventPathBesideRawJson(benchmark::State& state)
{
    const QByteArray& bytes = stream(eventCount);
    std::vector<QByteArray> lines;
    ServerSentEventParser framing;
    framing.feed(bytes, [&lines](ServerSentEvent&& event) {
        lines.push_back(std::move(event.data));
        return true;
    });
    const auto cpuSeconds = [](const auto& work) {
        timespec start{};
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    };
    double raw = 1e9;
    double parser = 1e9;
    double path = 1e9;
    for (auto _ : state) {
        raw = std::min(raw, cpuSeconds([&] {
            for (const QByteArray& line : lines)
                benchmark::DoNotOptimize(QJsonDocument::fromJson(line));
        }));
        parser = std::min(parser, cpuSeconds([&] {
            for (const QByteArray& line : lines)
                benchmark::DoNotOptimize(SidecarEvent::parse(line));
        }));
        path = std::min(path, cpuSeconds([&] {
            TestClock clock;
            qint64 out = 0;
            DeltaCoalescer coalescer(150, clock.clock(), [&out](SidecarEvent) { ++out; });
            ServerSentEventParser parser;
            const auto onEvent = [&](ServerSentEvent&& event) {
                if (auto parsed = SidecarEvent::parse(std::move(event.data)))
                    coalescer.receive(std::move(*parsed));
                clock.advance(1);
                return true;
            };
            for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024)
                parser.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(16 * 1024, bytes.size() - at)), onEvent);
            coalescer.finish();
            benchmark::DoNotOptimize(out);
        }));
    }
    const double events = double(lines.size());
    state.counters["raw_events_per_cpu_s"] = events / raw;
    state.counters["parser_events_per_cpu_s"] = events / parser;
    state.counters["path_events_per_cpu_s"] = events / path;
    state.counters["parser_ratio"] = raw / parser;
    state.counters["path_ratio"] = raw / path;
}
BENCHMARK(BM_EventPathBesideRawJson)->Unit(benchmark::kMillisecond)->Iterations(3);


// Resumes on a later turn of the event loop, as the app's event loop effect does after each event
// it sends into the store.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// The stream served over loopback by a producer in its own thread that writes as fast as the socket
// takes it, read as the app reads it: the live reader, the parser, the delta merger, and a consumer
// that takes one event per turn of the event loop. The producer is faster than the app, so what the
// process holds while it catches up is the backlog the reader keeps: peak_rss_growth_kib must stay
// within a few tens of MiB whatever the length of the stream.
void BM_LiveStreamOverHttp(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray& bytes = stream(count);
    qint64 delivered = 0;
    long peakGrowth = 0;
    for (auto _ : state) {
        const long start = processMemory::resetPeakKiB();
        LoopbackStreamServer engine(bytes);
        CancellationToken token;
        auto merged = coalescedDeltas(SidecarEventStream::live().connect(engine.descriptor(), token), 150, Clock::live(), token);
        auto received = std::make_shared<qint64>(0);
        auto done = std::make_shared<bool>(false);
        [](AsyncStream<SidecarEvent> events, std::shared_ptr<qint64> n, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            try {
                while (auto event = co_await events.next()) {
                    ++*n;
                    benchmark::DoNotOptimize(event);
                    co_await NextEventLoopTurn{};
                }
            } catch (...) {
            }
            *finished = true;
        }(std::move(merged), received, done);
        if (!waitUntil([&] { return *done; }, 600000))
            state.SkipWithError("the stream did not end");
        delivered = *received;
        peakGrowth = std::max(peakGrowth, processMemory::peakKiB() - start);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["delivered_events"] = double(delivered);
    state.counters["peak_rss_growth_kib"] = double(peakGrowth);
}
BENCHMARK(BM_LiveStreamOverHttp)->Arg(eventCount)->Arg(3 * eventCount)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The reader's log lines are part of the work, but not of the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    stream(eventCount); // recorded before measuring
    stream(3 * eventCount);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
