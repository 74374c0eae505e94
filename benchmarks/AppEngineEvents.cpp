// One streamed text delta through the reducer into an open chat of 5,000 messages, as the store
// does it: keep the state before, reduce, and work out which fields changed (what observers get).

#include "State/AppFeatureReducer.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

using namespace AppFeature;

namespace {

// Every generated message and the delta carry this session id, so the reducer finds the delta's
// chat open.
const QString chat = QStringLiteral("ses_open");

// Even indices are user messages and odd ones are completed assistant messages, each with three
// text parts. Ids are zero-padded to six digits, so index 42 gives msg_000042 with parts
// msg_000042_prt_0 to msg_000042_prt_2.
OCMessage message(int index)
{
    OCMessage m;
    m.info.id = QStringLiteral("msg_%1").arg(index, 6, 10, QLatin1Char('0'));
    m.info.sessionID = chat;
    m.info.role = index % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
    // Creation times rise by one millisecond per index, keeping the transcript in creation order.
    m.info.time.created = 1'700'000'000'000.0 + index;
    if (index % 2)
        m.info.time.completed = 1'700'000'000'500.0 + index;
    for (int p = 0; p < 3; ++p) {
        OCMessagePart part;
        part.id = m.info.id + QStringLiteral("_prt_%1").arg(p);
        part.type = QStringLiteral("text");
        part.text = QStringLiteral("Some text of a message, a few words long, part %1 of message %2.").arg(p).arg(index);
        m.parts.push_back(std::move(part));
    }
    return m;
}

Action deltaAction(const QString& messageID, const QString& partID)
{
    const QJsonObject event{{QStringLiteral("payload"),
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("message.part.delta")},
                                         {QStringLiteral("properties"),
                                          QJsonObject{{QStringLiteral("sessionID"), chat},
                                                      {QStringLiteral("messageID"), messageID},
                                                      {QStringLiteral("partID"), partID},
                                                      {QStringLiteral("field"), QStringLiteral("text")},
                                                      {QStringLiteral("delta"), QStringLiteral("more words ")}}}}}};
    // The event goes through JSON and SidecarEvent::parse, as one from the engine would. This runs
    // once, outside the timed loop, and the parse result is dereferenced without a check.
    return actions::SseEvent{*SidecarEvent::parse(QJsonDocument(event).toJson(QJsonDocument::Compact))};
}

void BM_DeltaIntoOpenChatOf5000Messages(benchmark::State& bench)
{
    constexpr int messageCount = 5000;
    std::vector<OCMessage> messages;
    messages.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i)
        messages.push_back(message(i));
    // The reply being streamed is the last message, so the scan by id crosses the whole transcript.
    const QString streamedID = messages.back().info.id;
    const QString streamedPart = messages.back().parts.back().id;

    State base;
    base.selection = Selection::chat(chat);
    base.workspacePath = QStringLiteral("/srv/project");
    base.messages = State::Transcript(std::move(messages));
    // Streaming starts one second before the reducer's fixed clock below. A fixed clock makes
    // every iteration reduce identically.
    base.startStreaming(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc()));

    Reducer reducer;
    reducer.now = [] { return QDateTime::fromMSecsSinceEpoch(1'700'000'001'000, QTimeZone::utc()); };
    const Action delta = deltaAction(streamedID, streamedPart);

    for (auto _ : bench) {
        // Copying the base each round means every iteration reduces the same delta into the same
        // 5,000 messages, and the copy is part of the time measured.
        State state = base; // the store keeps the state before the action
        Fx effect = reducer(state, delta);
        QStringList changed = State::changedFields(base, state);
        benchmark::DoNotOptimize(effect);
        benchmark::DoNotOptimize(changed);
        // The check runs inside the loop, so a reducer that changed any other field, or none,
        // fails the benchmark instead of reporting a time.
        if (changed != QStringList{QStringLiteral("messages")})
            bench.SkipWithError("a delta must change the transcript and nothing else");
    }
}
BENCHMARK(BM_DeltaIntoOpenChatOf5000Messages)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
