// The main window while an answer streams into the open chat, for a user with a long history:
// 5,000 cached chats across 20 folders. The deltas go through the app's reducer and store, and the
// sidebar, the open chat and the files sub-tab observe the store as they do in the window.
// Reported as counters: worst, 99th-percentile and median main-thread stall per delta (ms), and the
// median time of one send (the reduce and one pass of every observer, ms).
// Run a Release build: QT_QPA_PLATFORM=offscreen bin/bench_WindowStreaming

#include "FrameTiming.h"

#include "Chat/ChatView.h"
#include "Files/FilesSubTab.h"
#include "Shell/AppStore.h"
#include "Sidebar/AppSidebar.h"
#include "State/AppFeatureReducer.h"
#include "Theme/UiContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

using namespace AppFeature;

constexpr int folderCount = 20;
constexpr int chatsPerFolder = 250;
constexpr int deltaCount = 300;
const QString openChat = QStringLiteral("ses_00_0000");

QString folder(int index)
{
    return QStringLiteral("/srv/projects/p%1").arg(index, 2, 10, QLatin1Char('0'));
}

QList<OCSession> chatsOf(int folderIndex)
{
    QList<OCSession> sessions;
    for (int i = 0; i < chatsPerFolder; ++i) {
        OCSession s;
        s.id = QStringLiteral("ses_%1_%2").arg(folderIndex, 2, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0'));
        s.title = QStringLiteral("Chat %1 about the parser of folder %2").arg(i).arg(folderIndex);
        s.directory = folder(folderIndex);
        s.time = OCTime{1'700'000'000'000.0 - double(i * folderCount + folderIndex) * 60'000.0, std::nullopt};
        sessions.append(s);
    }
    return sessions;
}

OCMessage message(const QString& id, const QString& role, const QString& text)
{
    OCMessage m;
    m.info.id = id;
    m.info.sessionID = openChat;
    m.info.role = role;
    OCMessagePart part;
    part.id = id + QStringLiteral("_prt");
    part.type = QStringLiteral("text");
    part.text = text;
    m.parts.push_back(part);
    return m;
}

State windowState()
{
    State state;
    state.workspacePath = folder(0);
    state.sessions = chatsOf(0);
    for (int f = 0; f < folderCount; ++f)
        state.cachedSessionsByWorkspace.insert(folder(f), chatsOf(f));
    state.selection = Selection::chat(openChat);
    state.sidecarReady = true;
    std::vector<OCMessage> messages;
    for (int i = 0; i < 20; ++i)
        messages.push_back(message(QStringLiteral("msg_%1").arg(i, 3, 10, QLatin1Char('0')),
                                   i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                   QStringLiteral("A few words of message %1 in the open chat.").arg(i)));
    state.messages = State::Transcript(std::move(messages));
    state.startStreaming(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc()));
    return state;
}

Action delta(const QString& messageID, const QString& partID, int index)
{
    const QJsonObject event{{QStringLiteral("payload"),
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("message.part.delta")},
                                         {QStringLiteral("properties"),
                                          QJsonObject{{QStringLiteral("sessionID"), openChat},
                                                      {QStringLiteral("messageID"), messageID},
                                                      {QStringLiteral("partID"), partID},
                                                      {QStringLiteral("field"), QStringLiteral("text")},
                                                      {QStringLiteral("delta"),
                                                       QStringLiteral(" streamed words %1").arg(index)}}}}}};
    return actions::SseEvent{*SidecarEvent::parse(QJsonDocument(event).toJson(QJsonDocument::Compact))};
}

void StreamIntoOpenChat(benchmark::State& bench)
{
    for (auto _ : bench) {
        UiContext context;
        Reducer reducer;
        reducer.now = [] { return QDateTime::fromMSecsSinceEpoch(1'700'000'001'000, QTimeZone::utc()); };
        const State initial = windowState();
        const QString messageID = initial.messages.last().info.id;
        const QString partID = initial.messages.last().parts.back().id;
        AppStore store(initial, reducer);

        QWidget window;
        auto* row = new QHBoxLayout(&window);
        AppSidebarDependencies sidebarDependencies;
        sidebarDependencies.chooseFolder = [](QWidget*, const QString&) { return std::optional<QString>(); };
        row->addWidget(new AppSidebar(store, context, sidebarDependencies));
        auto* chat = new ::ChatView(store, context);
        chat->setFilesView(new FilesSubTab(store, context, FilesClient{}));
        row->addWidget(chat, 1);
        window.resize(1400, 860);
        window.show();
        frameTiming::longestTurnUntilIdle();

        std::vector<double> frames;
        std::vector<double> sends;
        for (int i = 0; i < deltaCount; ++i) {
            QElapsedTimer frame;
            frame.start();
            store.send(delta(messageID, partID, i));
            const double sent = double(frame.nsecsElapsed()) / 1e6;
            sends.push_back(sent);
            frames.push_back(frameTiming::longestTurnUntilIdle(sent));
        }
        const frameTiming::Summary stalls = frameTiming::summarise(frames);
        bench.counters["worst_stall_ms"] = stalls.worst;
        bench.counters["p99_stall_ms"] = stalls.p99;
        bench.counters["median_stall_ms"] = stalls.median;
        bench.counters["send_and_observe_ms"] = frameTiming::summarise(sends).median;
        bench.counters["chats"] = double(store.state().allSessions().size());
    }
}
BENCHMARK(StreamIntoOpenChat)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return frameTiming::runWidgetBenchmarks(argc, argv);
}
