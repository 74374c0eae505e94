// One action reduced into a state holding a long chat: a 5,000-message transcript (with the session
// list and caches of a busy user), then the fields it changed computed as the store does for its
// observers. Each action is benchmarked by name from one table; the engine's text delta is in it
// (a delta extending the last message's text part), so it measures whatever handles that event.
//
// Reported per action: the time of copy + reduce + changed fields, the reduce alone is most of it
// only for the delta.

#include "State/AppFeatureReducer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

using namespace AppFeature;

namespace {

constexpr int transcriptLength = 5'000;

OCMessage message(int i)
{
    OCMessage m;
    m.info.id = QStringLiteral("msg_%1").arg(i, 6, 10, QLatin1Char('0'));
    m.info.sessionID = QStringLiteral("ses_1");
    m.info.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
    m.info.time.created = 1'700'000'000'000.0 + i;
    m.info.time.completed = 1'700'000'000'500.0 + i;
    OCMessagePart part;
    part.id = QStringLiteral("prt_%1").arg(i, 6, 10, QLatin1Char('0'));
    part.type = QStringLiteral("text");
    part.text = QStringLiteral("A paragraph of the answer, long enough to look like one. ").repeated(4);
    m.parts.push_back(part);
    return m;
}

State longChat()
{
    State state;
    state.selection = Selection::chat(QStringLiteral("ses_1"));
    std::vector<OCMessage> messages;
    messages.reserve(transcriptLength);
    for (int i = 0; i < transcriptLength; ++i)
        messages.push_back(message(i));
    state.messages = State::Transcript(std::move(messages));
    for (int i = 0; i < 200; ++i) {
        OCSession session;
        session.id = QStringLiteral("ses_%1").arg(i);
        session.title = QStringLiteral("Chat %1").arg(i);
        state.sessions << session;
    }
    state.isStreaming = true;
    state.streamingStartedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    state.lastError = QStringLiteral("Retrying");
    return state;
}

SidecarEvent lastPartDelta(const State& state)
{
    const OCMessage& last = state.messages.last();
    SidecarEvent event;
    event.type = QStringLiteral("message.part.delta");
    event.properties.sessionID = last.info.sessionID;
    event.properties.messageID = last.info.id;
    event.properties.partID = last.parts.front().id;
    event.properties.field = QStringLiteral("text");
    event.properties.delta = QStringLiteral(" and a few more tokens");
    return event;
}

// The actions measured, by name; each is built against the state it is reduced into.
const std::map<std::string, std::function<Action(const State&)>>& actionsByName()
{
    static const std::map<std::string, std::function<Action(const State&)>> table = {
        {"setTheme", [](const State&) { return Action{actions::SetTheme{QStringLiteral("nord")}}; }},
        {"clearError", [](const State&) { return Action{actions::ClearError{}}; }},
        {"syncCompleted",
         [](const State&) { return Action{actions::SyncCompleted{QDateTime::fromMSecsSinceEpoch(1'700'000'001'000)}}; }},
        {"sseEvent.delta", [](const State& state) { return Action{actions::SseEvent{lastPartDelta(state)}}; }},
    };
    return table;
}

// Test values: nothing here reaches a client (effects are built, not started).
Reducer benchReducer(const QTemporaryDir& folder)
{
    return Reducer{
        .sidecarClient = SidecarClient::test(),
        .cloudServiceClient = CloudServiceClient::test(),
        .eventStream = SidecarEventStream::live(),
        .appPreferencesStore = AppPreferencesStore::iniFile(folder.filePath(QStringLiteral("preferences.ini"))),
        .sessionsCacheStore = SessionsCacheStore::testValue(),
        .providerKeySync = ProviderKeySync::testValue(),
        .now = [] { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000); },
        .uuid = [] { return QUuid::createUuid(); },
    };
}

void BM_ReduceIntoLongChat(benchmark::State& bench, const std::string& name)
{
    QTemporaryDir folder;
    const Reducer reducer = benchReducer(folder);
    const State base = longChat();
    const Action action = actionsByName().at(name)(base);
    qsizetype changed = 0;
    for (auto _ : bench) {
        State state = base;
        Fx effect = reducer(state, action);
        const QStringList fields = State::changedFields(base, state);
        changed = fields.size();
        benchmark::DoNotOptimize(effect);
        benchmark::DoNotOptimize(changed);
    }
    bench.counters["changedFields"] = double(changed);
}

} // namespace

BENCHMARK_CAPTURE(BM_ReduceIntoLongChat, setTheme, std::string("setTheme"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReduceIntoLongChat, clearError, std::string("clearError"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReduceIntoLongChat, syncCompleted, std::string("syncCompleted"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReduceIntoLongChat, sseEventDelta, std::string("sseEvent.delta"))->Unit(benchmark::kMicrosecond);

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
