// Decoding a long transcript and parsing a long recorded event stream, the two hot paths of the
// engine's JSON. Inputs are built from what the real engine sent (tests/fixtures/engine).

#include "Models/OCMessage.h"
#include "Models/SidecarEvent.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Resolves the fixtures directory from this source file's own path, so the inputs are found from
// any working directory. Returns an empty array when the file cannot be opened, and the callers
// treat that as a missing fixture.
QByteArray fixture(const char* name)
{
    const QString dir = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/fixtures/engine/");
    QFile file(dir + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The recorded transcript's messages repeated, with their own ids, up to `count` messages.
QByteArray transcript(int count)
{
    // If the fixture is missing or is not a JSON array, `recorded` stays empty and the loop guard
    // stops at once. The result is then the compact empty array "[]", which is exactly two bytes.
    const QJsonArray recorded = QJsonDocument::fromJson(fixture("transcript.json")).array();
    QJsonArray messages;
    for (int i = 0; i < count && !recorded.isEmpty(); ++i) {
        // Cycles through the recording. With 40 recorded messages, message 45 is a copy of
        // recorded[5] carrying the id "msg_45".
        QJsonObject message = recorded.at(i % recorded.size()).toObject();
        QJsonObject info = message.value(QLatin1StringView("info")).toObject();
        info.insert(QStringLiteral("id"), QStringLiteral("msg_%1").arg(i));
        // `info` is a copy, so it has to be written back for the new id to reach the output.
        message.insert(QStringLiteral("info"), info);
        messages.append(message);
    }
    return QJsonDocument(messages).toJson(QJsonDocument::Compact);
}

// The recorded stream's data lines repeated up to `count` events.
std::vector<QByteArray> eventStream(int count)
{
    // Keeps only the SSE data payloads, dropping the 6-byte "data: " prefix. Event names, comments
    // and blank separator lines are discarded.
    std::vector<QByteArray> recorded;
    for (const QByteArray& line : fixture("events.sse").split('\n'))
        if (line.startsWith("data: "))
            recorded.push_back(line.mid(6));
    std::vector<QByteArray> events;
    events.reserve(std::size_t(count));
    for (int i = 0; i < count && !recorded.empty(); ++i)
        events.push_back(recorded[std::size_t(i) % recorded.size()]);
    return events;
}

void DecodeTranscript(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = transcript(count);
    // Fewer than 3 bytes means the "[]" produced by an absent fixture.
    if (bytes.size() < 3) {
        state.SkipWithError("transcript fixture missing");
        return;
    }
    // Only decoding is timed. The input is built once, before the loop.
    for (auto _ : state) {
        auto messages = json::decode<std::vector<OCMessage>>(bytes);
        benchmark::DoNotOptimize(messages);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(DecodeTranscript)->Arg(5000)->Unit(benchmark::kMillisecond);

void ParseEventStream(benchmark::State& state)
{
    const auto events = eventStream(int(state.range(0)));
    if (events.empty()) {
        state.SkipWithError("event fixture missing");
        return;
    }
    // Payload bytes are summed once so that throughput reports the parsed data alone.
    qint64 bytes = 0;
    for (const auto& event : events)
        bytes += event.size();
    for (auto _ : state) {
        std::size_t parsed = 0;
        for (const auto& event : events)
            parsed += SidecarEvent::parse(event).has_value();
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * qint64(events.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(ParseEventStream)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
