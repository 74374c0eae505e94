// The chat transcript under load: a chat of 5,000 messages (10,000 parts) opened and streamed into,
// against a plain QTextEdit holding the same transcript as one document. Reported as counters:
// first paint and settled open (ms), worst and 99th-percentile frame over 1,000 deltas (ms),
// resident memory (MB).
//
// A delta's frame is the longest the main thread stays busy at a stretch while the delta is applied
// and painted: the turn of the event loop that applies it, and the turns it sets off (queued
// layouts, rows built later, the paint), as in the app (`unpainted_frames` shows none went
// unpainted).
// Two answers are streamed: one of paragraphs, as models write, and one single paragraph of 22,000
// characters, the worst case for a text view (every delta lays the whole paragraph out again).
// Run a Release build: QT_QPA_PLATFORM=offscreen bin/bench_ChatTranscript

#include "FrameTiming.h"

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
#include <QEvent>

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

// Counts paint events anywhere in the application.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// The delta streamed at `i`: a few words with a bold one, and in the paragraph answer a paragraph
// break every 16 deltas (about 350 characters, a typical model paragraph).
enum class Answer { Paragraphs, OneParagraph };

QString delta(Answer answer, int i)
{
    QString words = QStringLiteral(" streamed **words** %1").arg(i);
    if (answer == Answer::Paragraphs && i % 16 == 15)
        words += QStringLiteral("\n\n");
    return words;
}

// Opens a view (`open` builds, shows and paints it), lets it settle, then times `deltaCount` frames
// of `step` each, and records them beside the opening figures and the memory before the stream.
void openAndStream(benchmark::State& bench, const std::function<void()>& open, const std::function<void(int)>& step)
{
    const double before = residentMegabytes();
    QElapsedTimer opening;
    opening.start();
    open();
    const double firstPaint = double(opening.nsecsElapsed()) / 1e6;
    frameTiming::longestTurnUntilIdle();
    const double settled = double(opening.nsecsElapsed()) / 1e6;
    const double memory = residentMegabytes();

    PaintCounter paints;
    int unpainted = 0;
    std::vector<double> frames;
    frames.reserve(deltaCount);
    for (int i = 0; i < deltaCount; ++i) {
        const int paintsBefore = paints.count();
        QElapsedTimer frame;
        frame.start();
        step(i);
        // The delta is applied in the turn that receives it: that turn and the ones it sets off.
        frames.push_back(frameTiming::longestTurnUntilIdle(double(frame.nsecsElapsed()) / 1e6));
        if (paints.count() == paintsBefore)
            ++unpainted;
    }
    const frameTiming::Summary summary = frameTiming::summarise(frames);
    bench.counters["first_paint_ms"] = firstPaint;
    bench.counters["open_settled_ms"] = settled;
    bench.counters["worst_frame_ms"] = summary.worst;
    bench.counters["p99_frame_ms"] = summary.p99;
    bench.counters["unpainted_frames"] = unpainted;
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

void ChatView(benchmark::State& bench, Answer answer)
{
    for (auto _ : bench) {
        UiContext context;
        AppStore store(chatState(), [](AppFeature::State& state, const AppFeature::Action& action) {
            if (auto* set = AppFeature::get_if<AppFeature::actions::UpdateChatDraft>(&action))
                state.messages.modify(state.messages.size() - 1,
                                      [&](OCMessage& m) { *m.parts.back().text += set->text; });
            return Effect<AppFeature::Action>::none();
        });
        std::unique_ptr<::ChatView> view;
        openAndStream(
            bench,
            [&] {
                view = std::make_unique<::ChatView>(store, context);
                view->resize(1200, 760);
                view->show();
                view->repaint();
            },
            [&](int i) { store.send(AppFeature::actions::UpdateChatDraft{delta(answer, i)}); });
        bench.counters["row_widgets"] = view->messageList()->rowWidgetCount();
    }
}

void PlainTextEdit(benchmark::State& bench, Answer answer)
{
    for (auto _ : bench) {
        const QString text = plainTranscript(transcript());
        std::unique_ptr<QTextEdit> edit;
        QTextCursor end;
        openAndStream(
            bench,
            [&] {
                edit = std::make_unique<QTextEdit>();
                edit->setReadOnly(true);
                edit->setPlainText(text);
                edit->resize(1200, 760);
                edit->show();
                edit->repaint();
                end = QTextCursor(edit->document());
            },
            [&](int i) {
                end.movePosition(QTextCursor::End);
                end.insertText(delta(answer, i));
                edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
            });
    }
}

BENCHMARK_CAPTURE(ChatView, Paragraphs, Answer::Paragraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainTextEdit, Paragraphs, Answer::Paragraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChatView, OneParagraph, Answer::OneParagraph)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainTextEdit, OneParagraph, Answer::OneParagraph)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return frameTiming::runWidgetBenchmarks(argc, argv);
}
