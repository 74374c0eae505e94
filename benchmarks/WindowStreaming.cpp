// The main window while an answer streams into the open chat, for a user with a long history:
// 5,000 cached chats across 20 folders. The deltas go through the app's reducer and store, and the
// sidebar, the open chat and the files sub-tab observe the store as they do in the window.
// Reported as counters: worst, 99th-percentile and median main-thread stall per delta (ms), and the
// median time of one send (the reduce and one pass of every observer, ms).
//
// A long chat while an answer streams into it: the app re-reads the open chat every 2 s while a turn
// is under way, and the test engine (on a thread of its own) answers as the real engine does. Reported:
// the main thread's stalls as a probe every 2 ms sees them, resident memory, and the main thread's
// CPU time for one re-read of a chat of 50, 5,000 and 10,000 messages.
// Run a Release build: QT_QPA_PLATFORM=offscreen bin/bench_WindowStreaming

#include "EngineThread.h"
#include "FrameTiming.h"
#include "LongChat.h"
#include "MainThreadProbe.h"
#include "ProcessMemory.h"

#include "Chat/ChatView.h"
#include "Files/FilesSubTab.h"
#include "Shell/AppStore.h"
#include "Sidebar/AppSidebar.h"
#include "State/AppFeatureReducer.h"
#include "Theme/UiContext.h"

#include <benchmark/benchmark.h>

#include "Async/Clock.h"
#include "Persistence/SessionsCacheStore.h"
#include "Sidecar/SidecarEventStream.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <ctime>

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

// The sidebar and the open chat, as the window shows them.
struct ChatWindow {
    ChatWindow(AppStore& store, UiContext& context)
    {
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
    }
    QWidget window;
};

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

        const ChatWindow window(store, context);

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

// ---- a long chat, re-read while an answer streams into it ------------------------------------------

const QString longChatID = QStringLiteral("ses_long");

// The engine's side of the long chat, touched on the engine's thread only: its message list (the
// history, then the turn under way) served whole or, with ?limit=N, as its last N messages (the real
// engine's paging), and the chat's status.
struct EngineChat {
    QJsonArray history;
    QJsonArray turn;
    QByteArray whole;
    bool busy = false;
    QString streamed; // the reply's text so far

    void setTurn(QJsonArray messages)
    {
        turn = std::move(messages);
        whole = longChat::serialize(all());
    }

    QJsonArray all() const
    {
        QJsonArray messages = history;
        for (const QJsonValue& message : turn)
            messages.append(message);
        return messages;
    }

    QByteArray list(const QUrlQuery& query) const
    {
        bool limited = false;
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&limited);
        if (!limited || limit <= 0 || limit >= history.size() + turn.size())
            return whole;
        const QJsonArray messages = all();
        QJsonArray tail;
        for (qsizetype i = messages.size() - limit; i < messages.size(); ++i)
            tail.append(messages.at(i));
        return longChat::serialize(tail);
    }
};

QString projectFolder(const QTemporaryDir& root)
{
    const QString path = QDir(root.path()).filePath(QStringLiteral("project"));
    QDir().mkpath(path);
    return *State::canonicalLocalProjectPath(path);
}

// Scripts the engine: the folder's one chat, no pending prompts, and the chat's list and status.
void serveLongChat(EngineThread& engine, const std::shared_ptr<EngineChat>& chat, const QString& folder)
{
    engine.run([&](TestEngineServer& e) {
        const QJsonObject session{{QStringLiteral("id"), longChatID},
                                  {QStringLiteral("title"), QStringLiteral("A long chat")},
                                  {QStringLiteral("directory"), folder},
                                  {QStringLiteral("time"), QJsonObject{{QStringLiteral("created"), 1'700'000'000'000.0},
                                                                       {QStringLiteral("updated"), 1'700'000'000'000.0}}}};
        e.answerJson("GET", "/session", 200, json::serialize(QJsonValue(QJsonArray{session})));
        e.answerJson("GET", "/question", 200, "[]");
        e.answerJson("GET", "/permission", 200, "[]");
        e.http().setFallback([chat](const TestHttpServer::Request& request) {
            if (request.method == "GET" && request.path == "/session/" + longChatID.toUtf8() + "/message")
                return TestHttpServer::json(200, chat->list(request.query()));
            if (request.method == "GET" && request.path == "/session/status")
                return TestHttpServer::json(200, chat->busy ? "{\"" + longChatID.toUtf8() + "\":{\"type\":\"busy\"}}"
                                                            : QByteArray("{}"));
            return TestHttpServer::json(404, R"({"error":"not scripted"})");
        });
    });
}

Reducer longChatReducer()
{
    Reducer reducer;
    reducer.now = [] { return QDateTime::currentDateTimeUtc(); };
    reducer.eventStream = SidecarEventStream::live();
    reducer.sessionsCacheStore = SessionsCacheStore::testValue();
    return reducer;
}

// The store's reducer, counting the re-reads it applies (and noting when, when asked to).
AppStore::Reducer countingReReads(Reducer reducer, int& reReads,
                                  std::vector<std::chrono::steady_clock::time_point>* appliedAt = nullptr)
{
    return [reducer, &reReads, appliedAt](State& state, const Action& action) {
        if (AppFeature::holds_alternative<actions::ActiveSessionReconciled>(action)) {
            ++reReads;
            if (appliedAt)
                appliedAt->push_back(std::chrono::steady_clock::now());
        }
        return reducer(state, action);
    };
}

// Probes over 16 ms late whose wait overlaps a re-read being applied (within 50 ms either side).
int stallsAtReReads(const MainThreadProbe& probe, const std::vector<std::chrono::steady_clock::time_point>& reReads)
{
    using namespace std::chrono;
    int count = 0;
    for (std::size_t i = 0; i < probe.latencies().size(); ++i) {
        const double late = probe.latencies()[i];
        if (late <= 16)
            continue;
        const auto end = probe.ranAt()[i];
        const auto begin = end - duration_cast<steady_clock::duration>(duration<double, std::milli>(late));
        count += std::any_of(reReads.begin(), reReads.end(), [&](steady_clock::time_point at) {
            return at >= begin - milliseconds(50) && at <= end + milliseconds(50);
        });
    }
    return count;
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sleeps in the event loop between events rather than polling it, so the main thread's CPU time counts
// only the work (processEvents with a time limit never sleeps). A timer wakes it to check `done`.
bool runEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QString replyText(const State& state, const QString& messageID)
{
    for (const OCMessage& message : state.messages)
        if (message.info.id == messageID)
            return message.textContent();
    return {};
}

// An answer streams at 1,000 deltas a second for 5 s into a chat of range(0) messages, the loop
// re-reading the chat every 2 s; the turn then runs 2 s more without text and ends, which reads the
// whole chat once more. A probe every 2 ms measures the main thread's stalls over all of it.
void StreamIntoLongChatWhileReReading(benchmark::State& bench)
{
    constexpr int streamMs = 5000;
    constexpr int quietMs = 2000;
    constexpr int afterMs = 1500;
    const int historyCount = int(bench.range(0)) & ~1; // ends with a finished reply
    const int promptIndex = historyCount;
    const int replyIndex = historyCount + 1;
    const QString replyID = longChat::messageID(replyIndex);
    const QString partID = longChat::replyPartID(replyIndex);

    for (auto _ : bench) {
        QTemporaryDir root;
        const QString folder = projectFolder(root);
        EngineThread engine;
        auto chat = std::make_shared<EngineChat>();
        chat->history = longChat::history(longChatID, historyCount);
        chat->setTurn({});
        serveLongChat(engine, chat, folder);
        const double wholeMb = double(chat->whole.size()) / 1e6;

        State initial;
        initial.workspacePath = folder;
        initial.selection = Selection::chat(longChatID);
        initial.messages = State::Transcript(longChat::decode(chat->history));
        int reReads = 0;
        std::vector<std::chrono::steady_clock::time_point> reReadTimes;
        UiContext context;
        AppStore store(initial, countingReReads(longChatReducer(), reReads, &reReadTimes));
        const ChatWindow window(store, context);

        store.send(actions::SidecarStarted{engine.descriptor()});
        int streams = 0;
        const bool opened = runEventLoopUntil([&] {
            engine.run([&](TestEngineServer& e) { streams = e.openEventStreams(); });
            return streams == 1 && reReads >= 1;
        });
        if (!opened) {
            bench.SkipWithError("the event stream did not open or the chat was not read");
            return;
        }
        runEventLoopFor(300);
        const long startKiB = processMemory::resetPeakKiB();
        int readsBefore = 0;
        engine.run([&](TestEngineServer& e) { readsBefore = e.http().requestCount("GET", "/session/ses_long/message"); });

        MainThreadProbe probe;
        probe.start();
        // The user's prompt reaches the engine: it lists the prompt and a reply under way, whose text
        // streams on the event stream.
        engine.post([chat, folder, promptIndex, replyIndex, replyID, partID, context = engine.context()](TestEngineServer& e) {
            const double startedMs = double(QDateTime::currentMSecsSinceEpoch());
            QJsonObject prompt = longChat::message(longChatID, promptIndex);
            QJsonObject promptInfo = prompt.value(QStringLiteral("info")).toObject();
            promptInfo.insert(QStringLiteral("time"), QJsonObject{{QStringLiteral("created"), startedMs}});
            prompt.insert(QStringLiteral("info"), promptInfo);
            const QJsonObject reply = longChat::reply(longChatID, replyIndex, startedMs + 1);
            chat->busy = true;
            chat->setTurn({prompt, reply});
            const auto messageUpdated = [&](const QJsonObject& message) {
                e.sendEvent(TestEngineServer::event(QStringLiteral("message.updated"),
                                                    QJsonObject{{QStringLiteral("info"), message.value(QStringLiteral("info"))}},
                                                    folder));
                e.sendEvent(TestEngineServer::event(
                    QStringLiteral("message.part.updated"),
                    QJsonObject{{QStringLiteral("part"), message.value(QStringLiteral("parts")).toArray().at(0)}}, folder));
            };
            e.sendEvent(TestEngineServer::statusEvent(longChatID, QStringLiteral("busy"), folder));
            messageUpdated(prompt);
            messageUpdated(reply);
            auto* ticks = new QTimer(context);
            ticks->setTimerType(Qt::PreciseTimer);
            ticks->setInterval(1);
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            QObject::connect(ticks, &QTimer::timeout, context, [&e, chat, folder, replyID, partID, ticks, clock] {
                if (clock->elapsed() >= streamMs) {
                    ticks->stop();
                    ticks->deleteLater();
                    return;
                }
                const QString delta = QStringLiteral(" streamed words %1").arg(chat->streamed.size());
                chat->streamed += delta;
                e.sendEvent(TestEngineServer::deltaEvent(longChatID, replyID, partID, delta, QStringLiteral("text"), folder));
            });
            ticks->start();
            QTimer::singleShot(streamMs + quietMs, context, [&e, chat, folder, prompt, replyIndex, startedMs] {
                const double endedMs = double(QDateTime::currentMSecsSinceEpoch());
                const QJsonObject finished = longChat::reply(longChatID, replyIndex, startedMs + 1, chat->streamed, endedMs);
                chat->setTurn({prompt, finished});
                chat->busy = false;
                e.sendEvent(TestEngineServer::event(
                    QStringLiteral("message.part.updated"),
                    QJsonObject{{QStringLiteral("part"), finished.value(QStringLiteral("parts")).toArray().at(0)}}, folder));
                e.sendEvent(TestEngineServer::event(QStringLiteral("message.updated"),
                                                    QJsonObject{{QStringLiteral("info"), finished.value(QStringLiteral("info"))}},
                                                    folder));
                e.sendEvent(TestEngineServer::statusEvent(longChatID, QStringLiteral("idle"), folder));
            });
        });
        runEventLoopFor(streamMs + quietMs + afterMs);
        probe.stop();

        const long residentKiB = processMemory::statusKiB("VmRSS");
        const long peakKiB = processMemory::peakKiB();
        int reads = 0;
        QString streamed;
        engine.run([&](TestEngineServer& e) {
            reads = e.http().requestCount("GET", "/session/ses_long/message") - readsBefore;
            streamed = chat->streamed;
        });
        if (replyText(store.state(), replyID) != streamed || store.state().isStreaming
            || store.state().messages.size() != historyCount + 2) {
            bench.SkipWithError("the transcript does not show the whole answer, finished");
            return;
        }

        const std::vector<double>& latencies = probe.latencies();
        const frameTiming::Summary stalls = frameTiming::summarise(latencies);
        bench.counters["worst_stall_ms"] = stalls.worst;
        bench.counters["p99_stall_ms"] = stalls.p99;
        bench.counters["probes_over_16ms"] =
            double(std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 16; }));
        bench.counters["probes"] = double(latencies.size());
        bench.counters["over_16ms_at_rereads"] = stallsAtReReads(probe, reReadTimes);
        bench.counters["rereads"] = reads;
        bench.counters["list_mb"] = wholeMb;
        bench.counters["rss_mb"] = double(residentKiB) / 1024;
        bench.counters["peak_rss_mb"] = double(peakKiB) / 1024;
        bench.counters["rss_at_start_mb"] = double(startKiB) / 1024;
    }
}
BENCHMARK(StreamIntoLongChatWhileReReading)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The main thread's CPU time for one re-read of an open chat of range(0) messages while its answer
// streams (the reply under way shows text the engine's list does not hold yet, so the read brings
// nothing new): range(1) 0 is the 2-second loop's read, 1 a read of the whole chat (as after a
// finished reply). The views are open; the engine is on its own thread.
void ReReadMainThreadShare(benchmark::State& bench)
{
    const int shownCount = int(bench.range(0)) | 1;
    const bool whole = bench.range(1) == 1;
    QTemporaryDir root;
    const QString folder = projectFolder(root);
    EngineThread engine;
    auto chat = std::make_shared<EngineChat>();
    chat->history = longChat::history(longChatID, shownCount - 1);
    chat->busy = true;
    const double startedMs = double(QDateTime::currentMSecsSinceEpoch());
    chat->setTurn({longChat::reply(longChatID, shownCount - 1, startedMs)});
    serveLongChat(engine, chat, folder);

    QJsonArray shown = chat->history;
    shown.append(longChat::reply(longChatID, shownCount - 1, startedMs, QStringLiteral("The answer so far")));
    State initial;
    initial.workspacePath = folder;
    initial.selection = Selection::chat(longChatID);
    initial.runtimeDescriptor = engine.descriptor();
    initial.sidecarReady = true;
    initial.sseConnected = true;
    initial.messages = State::Transcript(longChat::decode(shown));
    int reReads = 0;
    TestClock clock;
    UiContext context;
    AppStore store(initial, countingReReads(longChatReducer(), reReads), clock.clock());
    const ChatWindow window(store, context);

    // The engine reports work: streaming starts and with it the loop, which sleeps 2 s first.
    store.send(actions::SseEvent{*SidecarEvent::parse(TestEngineServer::statusEvent(longChatID, QStringLiteral("busy"), folder))});
    if (!runEventLoopUntil([&] { return clock.pendingSleeps() == 1; })) {
        bench.SkipWithError("the re-read loop did not start");
        return;
    }
    const SidecarEvent unknownPart = *SidecarEvent::parse(TestEngineServer::event(
        QStringLiteral("message.part.updated"),
        QJsonObject{{QStringLiteral("part"), longChat::textPart(longChatID, QStringLiteral("msg_unknown"),
                                                                QStringLiteral("prt_unknown"), QString())}},
        folder));
    const SharedList<OCMessage> before = store.state().messages;

    double cpuMs = 0;
    for (auto _ : bench) {
        const int readsBefore = reReads;
        const double startCpu = threadCpuMs();
        if (whole)
            store.send(actions::SseEvent{unknownPart}); // a part of a message the transcript lacks: read it all
        else
            clock.advance(2000);
        if (!runEventLoopUntil([&] { return reReads > readsBefore; })) {
            bench.SkipWithError("no re-read arrived");
            return;
        }
        frameTiming::longestTurnUntilIdle();
        cpuMs += threadCpuMs() - startCpu;
        if (!whole && !runEventLoopUntil([&] { return clock.pendingSleeps() == 1; })) {
            bench.SkipWithError("the loop stopped");
            return;
        }
    }
    if (!(store.state().messages == before) || !store.state().isStreaming) {
        bench.SkipWithError("a read with nothing new changed the transcript");
        return;
    }
    bench.counters["main_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    bench.counters["messages"] = double(store.state().messages.size());
}
BENCHMARK(ReReadMainThreadShare)
    ->ArgsProduct({{50, 5000, 10000}, {0, 1}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return frameTiming::runWidgetBenchmarks(argc, argv);
}
