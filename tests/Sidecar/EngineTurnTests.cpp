// Against the real engine, offline: sessions, files, the event stream, and whole chat turns whose
// model is a TestModelServer of our own.

#include "AsyncTestHelpers.h"
#include "EngineTurnSupport.h"
#include "Sidecar/SidecarAPI.h"
#include "SidecarAPIErrorCapture.h"
#include "Sidecar/SidecarEventStream.h"
#include "StreamRecorder.h"
#include "TestModelServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace engine_turn_tests {

namespace {

bool hasSession(const std::vector<OCSession>& sessions, const QString& id)
{
    return std::any_of(sessions.begin(), sessions.end(), [&](const OCSession& s) { return s.id == id; });
}

// Index of the first event after `from` that satisfies `match`, or -1.
template <class Match>
int indexOf(const std::vector<SidecarEvent>& events, Match match, int from = 0)
{
    // Linear scan starting at `from`. It returns -1 when nothing from there on matches.
    for (int i = from; i < int(events.size()); ++i)
        if (match(events[std::size_t(i)]))
            return i;
    return -1;
}

// An empty sessionID matches the type in any session.
auto ofType(const QString& type, const QString& sessionID = {})
{
    return [type, sessionID](const SidecarEvent& e) {
        return e.type == type && (sessionID.isEmpty() || e.properties.sessionID == sessionID);
    };
}

struct MergedStream {
    // Declared before events, so it is constructed before events' initializer passes it to the
    // stream.
    CancellationToken token;
    StreamRecorder<SidecarEvent> events;
    // Connects the live event stream, coalesces its deltas with a setting of 150 and the live
    // clock, and records every event.
    explicit MergedStream(const SidecarRuntimeDescriptor& descriptor)
        : events(coalescedDeltas(SidecarEventStream::live().connect(descriptor, token), 150, Clock::live(), token))
    {
    }
    // Cancelling the token ends the stream when the helper goes away.
    ~MergedStream() { token.cancel(); }
    bool waitFor(const std::function<bool(const SidecarEvent&)>& match, int timeoutMs = 120000)
    {
        // Stops waiting once a match appears or the stream ends, then checks again, so an ended
        // stream with no match returns false. The default wait is 120000 ms.
        return waitUntil([&] { return indexOf(events.values(), match) >= 0 || events.ended(); }, timeoutMs)
               && indexOf(events.values(), match) >= 0;
    }
    // The first event that matches; only after waitFor(match) succeeded.
    SidecarEvent first(const std::function<bool(const SidecarEvent&)>& match)
    {
        // indexOf would return -1 without a prior successful waitFor, which is why this
        // precondition exists.
        return events.values()[std::size_t(indexOf(events.values(), match))];
    }
};

// A real engine talking to `model`, with its merged event stream connected and one new session.
struct EngineWithSession {
    RealEngine engine;
    SidecarRuntimeDescriptor d;
    QString dir;
    // Optional because the stream needs the descriptor, which exists only once the engine has
    // started.
    std::optional<MergedStream> stream;
    OCSession session;

    explicit EngineWithSession(const TestModelServer& model) : engine(model.configContent()) {}

    // Empty when everything is up, else what failed.
    QString open()
    {
        // Order matters here. The stream is connected and seen as "server.connected" before the
        // session is created, so the session.created event is not missed.
        if (!engine.started())
            return engine.failure();
        d = engine.descriptor();
        dir = engine.projectDir();
        stream.emplace(d);
        if (!stream->waitFor(ofType(QStringLiteral("server.connected"))))
            return QStringLiteral("the event stream never connected");
        session = awaitTask(SidecarAPI::createSession(d, dir, {}));
        return {};
    }
};

// Every test leaves the network settled.
class RealEngineTurnTest : public ::testing::Test {
protected:
    void TearDown() override { settleNetwork(); }
};

} // namespace

TEST_F(RealEngineTurnTest, SessionsFilesAndStatusesAgainstTheRealEngine)
{
    RealEngine engine;
    ASSERT_TRUE(engine.started()) << engine.failure().toStdString();
    const SidecarRuntimeDescriptor d = engine.descriptor();
    const QString dir = engine.projectDir();
    {
        // Written inside this scope so the file is closed before the engine lists and reads it.
        QFile file(dir + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello engine\n");
    }
    QDir(dir).mkdir(QStringLiteral("src"));

    const OCSession first = awaitTask(SidecarAPI::createSession(d, dir, {}));
    const OCSession second = awaitTask(SidecarAPI::createSession(d, dir, {}));
    EXPECT_EQ(first.directory, dir);
    EXPECT_NE(first.id, second.id);

    // Two sessions exist, so a limit of 1 must cut the list to exactly one.
    const auto limited = awaitTask(SidecarAPI::listSessions(d, dir, 1, {}));
    EXPECT_EQ(limited.size(), 1u);
    const auto all = awaitTask(SidecarAPI::listSessions(d, dir, 20, {}));
    EXPECT_TRUE(hasSession(all, first.id));
    EXPECT_TRUE(hasSession(all, second.id));
    // Another folder's list does not hold them.
    EXPECT_FALSE(hasSession(awaitTask(SidecarAPI::listSessions(d, dir + QStringLiteral("/src"), 20, {})), first.id));

    const auto statuses = awaitTask(SidecarAPI::listSessionStatuses(d, dir, {}));
    // No prompt has been sent, so no session may be busy.
    for (const auto& [id, status] : statuses)
        EXPECT_NE(status.type, QStringLiteral("busy")) << id.toStdString();
    EXPECT_TRUE(awaitTask(SidecarAPI::listQuestions(d, dir, {})).empty());

    // An empty path lists the project root.
    const auto files = awaitTask(SidecarAPI::listFiles(d, QString(), dir, {}));
    const auto notes = std::find_if(files.begin(), files.end(), [](const OCFileNode& f) { return f.name() == QStringLiteral("notes.txt"); });
    ASSERT_NE(notes, files.end());
    EXPECT_FALSE(notes->isDirectory());
    const auto src = std::find_if(files.begin(), files.end(), [](const OCFileNode& f) { return f.name() == QStringLiteral("src"); });
    ASSERT_NE(src, files.end());
    EXPECT_TRUE(src->isDirectory());
    const OCFileContent content = awaitTask(SidecarAPI::readFileContent(d, QStringLiteral("notes.txt"), dir, {}));
    EXPECT_TRUE(content.isText());
    // The expected content lacks the trailing line feed written at 569.
    EXPECT_EQ(content.content, QStringLiteral("hello engine"));

    // The folder travels percent-encoded in its header and query item; the engine must read back
    // the very same folder, spaces, Cyrillic, "+" and "%" included.
    const QString odd = dir + QStringLiteral("/my проект+1 100%");
    ASSERT_TRUE(QDir().mkpath(odd));
    {
        QFile file(odd + QStringLiteral("/inside.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("inside\n");
    }
    const OCSession oddSession = awaitTask(SidecarAPI::createSession(d, odd, {}));
    EXPECT_EQ(oddSession.directory, odd);
    EXPECT_TRUE(hasSession(awaitTask(SidecarAPI::listSessions(d, odd, 20, {})), oddSession.id));
    EXPECT_FALSE(hasSession(awaitTask(SidecarAPI::listSessions(d, dir, 20, {})), oddSession.id));
    const auto oddFiles = awaitTask(SidecarAPI::listFiles(d, QString(), odd, {}));
    // The odd folder holds only inside.txt, so the engine resolved exactly that folder.
    ASSERT_EQ(oddFiles.size(), 1u);
    EXPECT_EQ(oddFiles[0].name(), QStringLiteral("inside.txt"));
    EXPECT_EQ(awaitTask(SidecarAPI::readFileContent(d, QStringLiteral("inside.txt"), odd, {})).content, QStringLiteral("inside"));

    // Aborting an idle session succeeds. After the delete, both reading and prompting the deleted
    // session return HTTP 404.
    awaitTask(SidecarAPI::abortSession(d, second.id, dir, {}));
    awaitTask(SidecarAPI::deleteSession(d, first.id, dir, {}));
    EXPECT_FALSE(hasSession(awaitTask(SidecarAPI::listSessions(d, dir, 20, {})), first.id));
    EXPECT_TRUE(apiErrorOf([&] { awaitTask(SidecarAPI::loadMessages(d, first.id, dir, {})); }).isHttpError(404));
    EXPECT_TRUE(apiErrorOf([&] {
                    awaitTask(SidecarAPI::sendPromptAsync(d, first.id, QStringLiteral("hi"), {}, dir,
                                                          OpenCodePromptModel::defaultCoding(), {}));
                }).isHttpError(404));
}

TEST_F(RealEngineTurnTest, WholeTurnStreamsThroughTheReaderAndMergerIntact)
{
    TestModelServer model;
    const QStringList pieces = {QStringLiteral("Hel"), QStringLiteral("lo, "), QStringLiteral("wor"), QStringLiteral("ld "),
                                QStringLiteral("— "), QStringLiteral("При"), QStringLiteral("вет"), QStringLiteral("!")};
    TestModelServer::Reply reply;
    // The reply has reasoning first, then eight content pieces, some splitting words and one
    // Cyrillic word. The merged text must still come out whole.
    reply.delayMs = 40;
    reply.reasoning(QStringLiteral("Thinking it over"));
    for (const QString& piece : pieces)
        reply.content(piece);
    model.enqueue(reply);
    EngineWithSession t(model);
    const QString failure = t.open();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const SidecarRuntimeDescriptor& d = t.d;
    const QString& dir = t.dir;
    MergedStream& stream = *t.stream;
    const OCSession& session = t.session;
    ASSERT_TRUE(stream.waitFor([&](const SidecarEvent& e) {
        return e.type == QStringLiteral("session.created") && e.properties.sessionID == session.id;
    }));
    EXPECT_EQ(stream.first(ofType(QStringLiteral("session.created"), session.id)).directory, dir);

    // The prompt is taken at once; the answer follows on the stream.
    awaitTask(SidecarAPI::sendPromptAsync(d, session.id, QStringLiteral("Say hello"), {}, dir,
                                          OpenCodePromptModel::defaultCoding(), {}));
    // The prompt call returns before the turn ends, so no idle event has arrived yet.
    EXPECT_EQ(indexOf(stream.events.values(), ofType(QStringLiteral("session.idle"), session.id)), -1);
    ASSERT_TRUE(stream.waitFor(ofType(QStringLiteral("session.idle"), session.id)))
        << "model requests: " << model.turnRequests().size();

    const auto& events = stream.events.values();
    // The engine announces the text part before its deltas; collect the deltas of that part.
    QString textPartID;
    // Picks the last text part of this session whose text is not the prompt itself, i.e. the
    // assistant's answer.
    for (const SidecarEvent& e : events)
        if (e.type == QStringLiteral("message.part.updated") && e.properties.part && e.properties.part->isText()
            && e.properties.sessionID == session.id && e.properties.part->text != QStringLiteral("Say hello"))
            textPartID = *e.properties.partID;
    ASSERT_FALSE(textPartID.isEmpty());
    QString merged;
    int deltaEvents = 0;
    for (const SidecarEvent& e : events) {
        if (e.type == QStringLiteral("message.part.delta") && e.properties.partID == textPartID) {
            merged += *e.properties.delta;
            ++deltaEvents;
        }
    }
    // All deltas for that part, joined in order, must equal the model's pieces with nothing lost
    // or repeated.
    EXPECT_EQ(merged, pieces.join(QString()));
    EXPECT_GE(deltaEvents, 1);

    const int busy = indexOf(events, [&](const SidecarEvent& e) {
        return e.type == QStringLiteral("session.status") && e.properties.sessionID == session.id && e.properties.status
               && e.properties.status->type == QStringLiteral("busy");
    });
    // Matches any event carrying the part's ID, including its part.updated announcement.
    const int firstDelta = indexOf(events, [&](const SidecarEvent& e) { return e.properties.partID == textPartID; });
    const int idle = indexOf(events, ofType(QStringLiteral("session.idle"), session.id));
    EXPECT_LT(busy, firstDelta);
    EXPECT_LT(firstDelta, idle);

    const auto messages = awaitTask(SidecarAPI::loadMessages(d, session.id, dir, {}));
    // The turn leaves exactly the user message and one assistant message, and the model was asked
    // once.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].role(), QStringLiteral("user"));
    EXPECT_EQ(messages[1].role(), QStringLiteral("assistant"));
    EXPECT_EQ(messages[1].textContent(), pieces.join(QString()));
    ASSERT_EQ(model.turnRequests().size(), 1);
}

TEST_F(RealEngineTurnTest, AbortEndsABusyTurn)
{
    TestModelServer model;
    QStringList slow;
    // A minute of words: the turn must still be under way when a loaded machine gets to the abort.
    for (int i = 0; i < 400; ++i)
        slow << QStringLiteral("word%1 ").arg(i);
    model.enqueue(TestModelServer::Reply::text(slow, 150));
    EngineWithSession t(model);
    const QString failure = t.open();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const SidecarRuntimeDescriptor& d = t.d;
    const QString& dir = t.dir;
    MergedStream& stream = *t.stream;
    const OCSession& session = t.session;
    awaitTask(SidecarAPI::sendPromptAsync(d, session.id, QStringLiteral("Talk slowly"), {}, dir,
                                          OpenCodePromptModel::defaultCoding(), {}));
    // The first delta shows the turn is under way before the status is read and the abort is sent.
    ASSERT_TRUE(stream.waitFor(ofType(QStringLiteral("message.part.delta"), session.id)));
    const auto statuses = awaitTask(SidecarAPI::listSessionStatuses(d, dir, {}));
    ASSERT_TRUE(statuses.count(session.id));
    EXPECT_EQ(statuses.at(session.id).type, QStringLiteral("busy"));

    awaitTask(SidecarAPI::abortSession(d, session.id, dir, {}));
    // An abort shows up as a session.error named MessageAbortedError, followed by session.idle.
    ASSERT_TRUE(stream.waitFor(ofType(QStringLiteral("session.error"), session.id)));
    const SidecarEvent error = stream.first(ofType(QStringLiteral("session.error"), session.id));
    ASSERT_TRUE(error.properties.error.has_value());
    EXPECT_EQ(error.properties.error->name, QStringLiteral("MessageAbortedError"));
    ASSERT_TRUE(stream.waitFor(ofType(QStringLiteral("session.idle"), session.id)));
}

} // namespace engine_turn_tests
