// Model text with code in it: C++ with a '<' on every line (includes, templates, comparisons),
// the text that made inline Markdown slow.
// - InlineParse/<characters>: one parse of the whole text at five sizes; linear when the time per
//   character (see the fitted complexity) stays the same.
// - StreamedCodeAnswer: the answer streamed into the open chat up to 200,000 characters, 1,000
//   characters a delta; worst, 99th-percentile and median main-thread stall per delta (ms), bare and
//   in a fenced block.
// Run a Release build: QT_QPA_PLATFORM=offscreen bin/bench_MarkdownStream
//
// Release build, 8-core machine, quiet: InlineParse 0.41 ms at 26,000 characters (16 ns a
// character, the text still in cache), then 1.4, 3.4, 6.0 and 14.9 ms at 52,000 to 416,000 (27-36 ns
// a character). Bare answer, worst stall 13.8-17.1 ms (median 6.1-7.8) while the transcript's scroll
// watch ran the grapheme analysis over the whole text at every delta; 11.1-15.5 ms (median
// 4.7-6.1) since plain text is counted without it. Fenced answer, worst stall 4.8-8.3 ms.

#include "FrameTiming.h"

#include "Chat/ChatView.h"
#include "Chat/InlineMarkdown.h"
#include "Shell/AppStore.h"
#include "Theme/UiContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

namespace {

constexpr int answerLength = 200'000;
constexpr int deltaLength = 1'000;

// C++ source with a '<' on each line, `length` characters long.
QString codeText(int length)
{
    static const char* const lines[] = {
        "#include <vector>\n",
        "template <typename T> struct Box { T value; };\n",
        "    std::vector<int> values = compute(index);\n",
        "    if (first < last && *first != value) ++first;\n",
        "    for (int i = 0; i < count; ++i) total += weights[i] * 2;\n",
        "    std::map<QString, std::unique_ptr<Node>> nodes;\n",
    };
    QString text;
    text.reserve(length + 80);
    for (int i = 0; text.size() < length; ++i)
        text += QString::fromLatin1(lines[i % 6]);
    text.truncate(length);
    return text;
}

void InlineParse(benchmark::State& bench)
{
    const QString text = codeText(int(bench.range(0)));
    for (auto _ : bench)
        benchmark::DoNotOptimize(InlineMarkdown::parse(text));
    bench.SetComplexityN(bench.range(0));
}
BENCHMARK(InlineParse)->Arg(26'000)->Arg(52'000)->Arg(104'000)->Arg(208'000)->Arg(416'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

OCMessagePart textPart(const QString& id, const QString& text)
{
    OCMessagePart part;
    part.id = id;
    part.type = QStringLiteral("text");
    part.text = text;
    return part;
}

AppFeature::State chatState()
{
    AppFeature::State state;
    state.selection = AppFeature::Selection::chat(QStringLiteral("ses_1"));
    OCMessage question;
    question.info.id = QStringLiteral("msg_1");
    question.info.role = QStringLiteral("user");
    question.parts = {textPart(QStringLiteral("prt_1"), QStringLiteral("Write the parser in C++, please."))};
    OCMessage answer;
    answer.info.id = QStringLiteral("msg_2");
    answer.info.role = QStringLiteral("assistant");
    answer.parts = {textPart(QStringLiteral("prt_2"), {})};
    state.messages = SharedList<OCMessage>(std::vector<OCMessage>{question, answer});
    state.isStreaming = true;
    return state;
}

void StreamedCodeAnswer(benchmark::State& bench, bool fenced)
{
    const QString code = codeText(answerLength);
    for (auto _ : bench) {
        UiContext context;
        // The streamed text replaces the last part's text, as merged deltas do.
        AppStore store(chatState(), [](AppFeature::State& state, const AppFeature::Action& action) {
            if (auto* set = AppFeature::get_if<AppFeature::actions::UpdateChatDraft>(&action))
                state.messages.modify(state.messages.size() - 1, [&](OCMessage& m) { m.parts.back().text = set->text; });
            return Effect<AppFeature::Action>::none();
        });
        ::ChatView view(store, context);
        view.resize(1200, 760);
        view.show();
        frameTiming::longestTurnUntilIdle();

        const QString opening = fenced ? QStringLiteral("Here it is:\n\n```cpp\n") : QString();
        std::vector<double> frames;
        for (int end = deltaLength; end <= code.size(); end += deltaLength) {
            QElapsedTimer frame;
            frame.start();
            store.send(AppFeature::actions::UpdateChatDraft{opening + code.left(end)});
            frames.push_back(frameTiming::longestTurnUntilIdle(double(frame.nsecsElapsed()) / 1e6));
        }
        const frameTiming::Summary summary = frameTiming::summarise(frames);
        bench.counters["worst_stall_ms"] = summary.worst;
        bench.counters["p99_stall_ms"] = summary.p99;
        bench.counters["median_stall_ms"] = summary.median;
        bench.counters["deltas"] = double(frames.size());
    }
}
BENCHMARK_CAPTURE(StreamedCodeAnswer, Bare, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StreamedCodeAnswer, Fenced, true)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return frameTiming::runWidgetBenchmarks(argc, argv);
}
