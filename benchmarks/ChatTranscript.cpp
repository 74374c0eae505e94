// The chat transcript under load: a chat of 5,000 messages (10,000 parts) opened and streamed into,
// against a plain QTextEdit holding the same transcript as one document. Reported as counters:
// first paint (ms), worst and 99th-percentile frame over 1,000 deltas (ms), resident memory (MB).
// Run a Release build: QT_QPA_PLATFORM=offscreen bin/bench_ChatTranscript

#include "Chat/ChatView.h"
#include "Chat/MessageList.h"
#include "Shell/AppStore.h"
#include "Theme/UiContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int messageCount = 5000;
constexpr int deltaCount = 1000;

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

OCMessagePart part(const QString& id, const QString& type, const QString& text)
{
    OCMessagePart p;
    p.id = id;
    p.type = type;
    p.text = text;
    return p;
}

// Alternating user and assistant messages of two parts each: user text and a short note, assistant
// reasoning and a Markdown answer of a few lines.
std::vector<OCMessage> transcript()
{
    std::vector<OCMessage> out;
    out.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i) {
        OCMessage m;
        m.info.id = QStringLiteral("msg_%1").arg(i, 5, 10, QChar(u'0'));
        m.info.role = i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant");
        if (i % 2 == 0) {
            m.parts = {part(m.info.id + QStringLiteral("-a"), QStringLiteral("text"),
                            QStringLiteral("Please change function %1 so it handles empty input.").arg(i)),
                       part(m.info.id + QStringLiteral("-b"), QStringLiteral("step-start"), {})};
        } else {
            m.parts = {part(m.info.id + QStringLiteral("-a"), QStringLiteral("reasoning"),
                            QStringLiteral("The caller passes an empty list here.\nCheck the guard first.")),
                       part(m.info.id + QStringLiteral("-b"), QStringLiteral("text"),
                            QStringLiteral("I changed **parse()** in `src/input.cpp`:\n- returns early on empty input\n"
                                           "- keeps the old path otherwise\nSee [the docs](https://example.com/docs).")
                                .repeated(2))};
        }
        out.push_back(std::move(m));
    }
    return out;
}

QString plainTranscript(const std::vector<OCMessage>& messages)
{
    QString text;
    for (const OCMessage& m : messages)
        for (const OCMessagePart& p : m.parts)
            if (p.text)
                text += *p.text + QStringLiteral("\n\n");
    return text;
}

struct Frames {
    double worst = 0;
    double p99 = 0;
};

Frames summarise(std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    return {frames.back(), frames[std::size_t(double(frames.size() - 1) * 0.99)]};
}

// Times `deltaCount` streamed deltas (each one `step`, then the events it posted and a repaint) and
// records them beside the first paint and the memory measured before the stream.
void streamAndRecord(benchmark::State& bench, double before, double firstPaint, double memory,
                     const std::function<void(int)>& step)
{
    std::vector<double> frames;
    frames.reserve(deltaCount);
    for (int i = 0; i < deltaCount; ++i) {
        QElapsedTimer frame;
        frame.start();
        step(i);
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
    }
    const Frames summary = summarise(frames);
    bench.counters["first_paint_ms"] = firstPaint;
    bench.counters["worst_frame_ms"] = summary.worst;
    bench.counters["p99_frame_ms"] = summary.p99;
    bench.counters["rss_mb"] = memory;
    bench.counters["rss_added_mb"] = memory - before;
}

AppFeature::State chatState()
{
    AppFeature::State state;
    state.selection = AppFeature::Selection::chat(QStringLiteral("ses_1"));
    state.messages = SharedList<OCMessage>(transcript());
    state.isStreaming = true;
    return state;
}

void ChatViewOpenAndStream(benchmark::State& bench)
{
    for (auto _ : bench) {
        const double before = residentMegabytes();
        UiContext context;
        AppStore store(chatState(), [](AppFeature::State& state, const AppFeature::Action& action) {
            if (auto* set = std::get_if<AppFeature::actions::UpdateChatDraft>(&action))
                state.messages.modify(state.messages.size() - 1,
                                      [&](OCMessage& m) { *m.parts.back().text += set->text; });
            return Effect<AppFeature::Action>::none();
        });

        QElapsedTimer open;
        open.start();
        ChatView view(store, context);
        view.resize(1200, 760);
        view.show();
        view.repaint();
        const double firstPaint = double(open.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        const double memory = residentMegabytes();

        streamAndRecord(bench, before, firstPaint, memory, [&](int i) {
            // A merged delta of a few words, as the event stream hands them over.
            store.send(AppFeature::actions::UpdateChatDraft{QStringLiteral(" streamed **words** %1").arg(i)});
            QCoreApplication::processEvents();
            view.repaint();
        });
        bench.counters["row_widgets"] = view.messageList()->rowWidgetCount();
    }
}

void PlainTextEditOpenAndStream(benchmark::State& bench)
{
    for (auto _ : bench) {
        const double before = residentMegabytes();
        const QString text = plainTranscript(transcript());
        QElapsedTimer open;
        open.start();
        QTextEdit edit;
        edit.setReadOnly(true);
        edit.setPlainText(text);
        edit.resize(1200, 760);
        edit.show();
        edit.repaint();
        const double firstPaint = double(open.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        const double memory = residentMegabytes();

        QTextCursor end(edit.document());
        streamAndRecord(bench, before, firstPaint, memory, [&](int i) {
            end.movePosition(QTextCursor::End);
            end.insertText(QStringLiteral(" streamed **words** %1").arg(i));
            edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            edit.repaint();
        });
    }
}

BENCHMARK(ChatViewOpenAndStream)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTextEditOpenAndStream)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
