// The engine's event stream end to end: a recorded stream of 100,000 events (turns of the real
// engine's shapes: statuses, message and part updates, many text deltas, the "sync" copies) goes
// through the Server-Sent Events framing, the event parser and the delta merger.
//
// - BM_FramingParsingMerging: the three stages on one core, fed 16 KiB reads, time from a test clock
//   that moves 1 ms per event (so merge windows open and close as in a live turn).
// - BM_LiveStreamOverHttp: the same bytes served over loopback HTTP by the test server, read by the
//   live reader, parsed and merged on the live clock, as the app runs it.
// Both report events per second and the largest growth of the resident set during a run, for 100,000
// and 300,000 events: memory must not grow with the length of the stream. Over HTTP the growth is
// what loopback delivers ahead of the consumer in one burst (buffered, as a slow consumer must
// never hold up the reader), the same for both lengths.

#include "AsyncTestHelpers.h"
#include "Networking/EventStreamClient.h"
#include "Sidecar/DeltaCoalescer.h"
#include "Sidecar/SidecarEventStream.h"
#include "StreamRecorder.h"
#include "TestEngineServer.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <map>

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

void BM_LiveStreamOverHttp(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray& bytes = stream(count);
    qint64 delivered = 0;
    long rssGrowth = 0;
    for (auto _ : state) {
        auto rss = std::make_shared<RssWatch>();
        TestEngineServer engine;
        engine.setEventStreamGreeting(std::nullopt);
        CancellationToken token;
        auto merged = coalescedDeltas(SidecarEventStream::live().connect(engine.descriptor(), token), 150, Clock::live(), token);
        auto count = std::make_shared<qint64>(0);
        auto done = std::make_shared<bool>(false);
        [](AsyncStream<SidecarEvent> events, std::shared_ptr<qint64> n, std::shared_ptr<bool> finished,
           std::shared_ptr<RssWatch> watch) -> QCoro::Task<> {
            try {
                while (auto event = co_await events.next()) {
                    ++*n;
                    watch->tick();
                }
            } catch (...) {
            }
            *finished = true;
        }(std::move(merged), count, done, rss);
        if (!engine.waitForEventStream()) {
            state.SkipWithError("no event stream");
            break;
        }
        // Written as the engine would, a piece at a time while the app reads, so what is measured
        // is the reader's memory and not a 25 MB socket buffer of the test server.
        for (qsizetype at = 0; at < bytes.size(); at += 64 * 1024) {
            engine.sendRaw(bytes.mid(at, 64 * 1024));
            QCoreApplication::processEvents();
        }
        engine.endEventStreams();
        if (!waitUntil([&] { return *done; }, 120000))
            state.SkipWithError("the stream did not end");
        delivered = *count;
        rssGrowth = std::max(rssGrowth, rss->growth());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["delivered_events"] = double(delivered);
    state.counters["rss_growth_kib"] = double(rssGrowth);
}
BENCHMARK(BM_LiveStreamOverHttp)->Arg(eventCount)->Arg(3 * eventCount)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
