// One streamed text delta reduced into a state whose transcript holds thousands of messages, then
// what the store does after every action: keep the state before, compare, and work out which
// fields changed. Streaming sends such an action every 150 ms per part, so this must stay far
// below a millisecond. The same steps over a plain deep-copied container are measured beside it.

#include "State/AppFeatureState.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

OCMessage makeMessage(int i)
{
    OCMessage m;
    m.info.id = QStringLiteral("msg_%1").arg(i);
    m.info.sessionID = QStringLiteral("ses_bench");
    m.info.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
    for (int p = 0; p < 3; ++p) {
        OCMessagePart part;
        part.id = QStringLiteral("prt_%1_%2").arg(i).arg(p);
        part.type = QStringLiteral("text");
        part.text = QStringLiteral("Some streamed text of a message part, long enough to matter. ").repeated(8);
        m.parts.push_back(part);
    }
    return m;
}

std::vector<OCMessage> makeTranscript(int count)
{
    std::vector<OCMessage> messages;
    messages.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        messages.push_back(makeMessage(i));
    return messages;
}

const QString delta = QStringLiteral("word ");

void appendDelta(OCMessage& message)
{
    *message.parts.back().text += delta;
}

// The app's state: shared immutable messages, one replaced per delta.
void DeltaIntoSharedTranscript(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    AppFeature::State state;
    state.messages = AppFeature::State::Transcript(makeTranscript(count));
    state.isStreaming = true;
    const QString messageID = QStringLiteral("msg_%1").arg(count - 1);
    for (auto _ : bench) {
        const AppFeature::State before = state;
        // The reducer: find the message (newest first) and replace it with a changed copy.
        qsizetype index = -1;
        for (qsizetype i = state.messages.size() - 1; i >= 0; --i)
            if (state.messages[i].info.id == messageID) {
                index = i;
                break;
            }
        state.messages.modify(index, appendDelta);
        // The store: compare and report the changed fields.
        const bool same = before == state;
        const QStringList changed = AppFeature::State::changedFields(before, state);
        benchmark::DoNotOptimize(same);
        benchmark::DoNotOptimize(changed);
    }
    bench.SetLabel("per action");
}

// The same steps with a plain container of messages, copied deep and compared element by element.
void DeltaIntoDeepCopiedVector(benchmark::State& bench)
{
    const int count = int(bench.range(0));
    std::vector<OCMessage> messages = makeTranscript(count);
    const QString messageID = QStringLiteral("msg_%1").arg(count - 1);
    for (auto _ : bench) {
        const std::vector<OCMessage> before = messages;
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->info.id == messageID) {
                appendDelta(*it);
                break;
            }
        const bool same = before == messages;
        benchmark::DoNotOptimize(same);
    }
    bench.SetLabel("per action");
}

} // namespace

BENCHMARK(DeltaIntoSharedTranscript)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeltaIntoDeepCopiedVector)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
