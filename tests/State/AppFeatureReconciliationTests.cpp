/*
 * Tests how the open chat is reconciled with the engine: a snapshot reads the chat's messages, the
 * questions and the session statuses together, a loop re-reads while a turn streams, and the
 * reducer merges each result into the state. Each test scripts the TestEngineServer's answers per
 * route, then drives either the free functions directly or an AppTestStore. The store's TestClock
 * only moves when the test advances it, so every two-second pause wakes at a known moment. The
 * requests the engine received are then counted or inspected to check which reads were made and
 * with what headers and queries.
 */
#include "AppFeatureTestSupport.h"

#include "State/AppFeature+Reconciliation.h"
#include "State/TranscriptMerge.h"

#include "AsyncTestHelpers.h"
#include "Async/Clock.h"
#include "Models/EngineTestPrinting.h"
#include "Sidecar/SidecarAPI.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace app_feature_reconciliation_tests {

using namespace AppFeature;

namespace {

// The engine routes and JSON bodies below embed these ids, as in "/session/ses_open/message" or a
// status object keyed by "ses_open", so renaming them means rewriting those scripts too.
const QString chat = QStringLiteral("ses_open");
const QString otherChat = QStringLiteral("ses_other");
// Bound on every awaited task, store receive and runUntil, so a wait that never ends fails the
// test after 20 s instead of hanging it.
constexpr int effectTimeoutMs = 20000;

// Encodes messages the way the message route answers, for use as scripted response bodies.
QByteArray transcriptJson(const std::vector<OCMessage>& messages)
{
    return json::serialize(json::toJson(messages));
}

// A question request with no items; the tests compare only its id and session.
OCQuestionRequest question(const QString& id, const QString& sessionID)
{
    return OCQuestionRequest{id, sessionID, {}};
}

// Looks only at the effect's root node, so it matches a bare Cancel of the polling id and nothing
// that merely contains one.
bool cancelsPolling(const Fx& effect)
{
    const auto* cancel = std::get_if<Fx::Cancel>(&effect.node());
    return cancel && cancel->id == CancelID(ReconciliationCancelID::polling);
}

// Matches on path rather than target, so reads carrying a limit query still count toward the bare
// route.
int requestsTo(const TestEngineServer& engine, const QByteArray& path)
{
    int count = 0;
    for (const auto& request : engine.authorizedRequests())
        count += request.path == path ? 1 : 0;
    return count;
}

} // namespace

// Each test gets a fresh temporary project folder, harness, hand-driven clock and engine server.
class Reconciliation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its directory, and an ASSERT here stops the test before
        // any step uses the folder.
        ASSERT_TRUE(root.isValid());
        const QString path = QDir(root.path()).filePath(QStringLiteral("project"));
        ASSERT_TRUE(QDir().mkpath(path));
        // The canonical form is stored because the requests' directory header is later compared
        // against this exact string.
        folder = *State::canonicalLocalProjectPath(path);
    }

    // Without withEngine the state has no runtime descriptor, and the loop then refuses to start,
    // as the failing-read test checks.
    State openChat(bool withEngine = false) const
    {
        State state;
        state.selection = Selection::chat(chat);
        state.workspacePath = folder;
        if (withEngine)
            state.runtimeDescriptor = engine.descriptor();
        return state;
    }

    QTemporaryDir root;
    QString folder;
    AppFeatureHarness harness;
    TestClock clock;
    TestEngineServer engine;
};

TEST_F(Reconciliation, ASnapshotReadsMessagesQuestionsAndTheSessionsStatusInItsFolder)
{
    const OCMessage reply = chatMessage(QStringLiteral("msg_1"), chat, QStringLiteral("assistant"), 1, 2);
    engine.answerJson("GET", "/session/ses_open/message", 200, transcriptJson({reply}));
    engine.answerJson("GET", "/question", 200,
                      R"([{"id":"que_1","sessionID":"ses_other","questions":[]}])");
    // The retry status carries a message, which comes back as the status's third field.
    engine.answerJson("GET", "/session/status", 200, R"({"ses_open":{"type":"retry","message":"Overloaded"}})");
    // The second read's answer (queued answers are served in order, the last one repeats).
    engine.answerJson("GET", "/session/status", 200, R"({"ses_other":{"type":"busy"}})");

    // The shown transcript holds the same reply the engine sends, so the snapshot can hand back
    // the shown element rather than the decoded one.
    const State::Transcript shown{reply};
    const SessionSnapshot snapshot =
        awaitTask(sessionSnapshot(engine.descriptor(), chat, folder, shown, std::nullopt, {}), effectTimeoutMs);
    EXPECT_EQ(snapshot.messages.toVector(), std::vector<OCMessage>{reply});
    // What is shown unchanged comes back as the shown message itself.
    EXPECT_EQ(snapshot.messages.element(0), shown.element(0));
    // Questions are not filtered by session: the one for otherChat is still in the snapshot.
    EXPECT_EQ(snapshot.questions, std::vector<OCQuestionRequest>{question(QStringLiteral("que_1"), otherChat)});
    EXPECT_EQ(snapshot.status, (OCSessionStatus{QStringLiteral("retry"), std::nullopt, QStringLiteral("Overloaded"), std::nullopt}));

    const auto requests = engine.authorizedRequests();
    // Three reads, one each for messages, questions and status, and each carries the project
    // folder percent-encoded in the directory header.
    ASSERT_EQ(requests.size(), 3);
    for (const auto& request : requests)
        EXPECT_EQ(QUrl::fromPercentEncoding(request.header(SidecarAPI::directoryHeader)), folder);
    EXPECT_EQ(requests.at(0).target, "/session/ses_open/message") << "the whole chat";

    // A session the engine lists no status for has none. Asked for its last messages, the engine
    // is asked for them.
    EXPECT_FALSE(awaitTask(sessionSnapshot(engine.descriptor(), chat, folder, {}, 5, {}), effectTimeoutMs).status);
    // Index 3 is the fourth request overall, since the first snapshot made three; the
    // message-count argument of 5 becomes the limit query.
    EXPECT_EQ(engine.authorizedRequests().at(3).target, "/session/ses_open/message?limit=5");
}

TEST_F(Reconciliation, WhenOneReadFailsTheOthersAreAbortedAndTheFirstFailureInOrderIsReported)
{
    TestHttpServer::Response failing = TestHttpServer::json(500, R"({"error":"boom"})");
    // The failure is held back 200 ms so the other two reads are already open when it arrives,
    // which lets the test see them closed afterwards.
    failing.delayMs = 200;
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    engine.answer("GET", "/session/ses_open/message", failing);
    engine.answer("GET", "/question", silent);
    engine.answer("GET", "/session/status", silent);

    try {
        // awaitTask rethrows the task's error, so reaching the next line means the snapshot
        // wrongly succeeded.
        awaitTask(sessionSnapshot(engine.descriptor(), chat, folder, {}, std::nullopt, {}), effectTimeoutMs);
        ADD_FAILURE() << "the snapshot should fail";
    } catch (const SidecarAPIError& error) {
        EXPECT_TRUE(error.isHttpError(500));
    }
    // The two reads that would never answer were dropped, not left open.
    EXPECT_TRUE(engine.http().waitForAllClosed(effectTimeoutMs));

    // A later read failing first does not hide the failure of an earlier one.
    engine.answerJson("GET", "/question", 404, "{}");
    // Now the question read fails at once with 404 while the message read still takes 200 ms to
    // fail with 500; the error reported is still the 500, as the message read comes first in
    // order.
    engine.answerJson("GET", "/session/status", 200, "{}");
    try {
        awaitTask(sessionSnapshot(engine.descriptor(), chat, folder, {}, std::nullopt, {}), effectTimeoutMs);
        ADD_FAILURE() << "the snapshot should fail";
    } catch (const SidecarAPIError& error) {
        EXPECT_TRUE(error.isHttpError(500));
    }
}

TEST_F(Reconciliation, TheLoopReadsEveryTwoSecondsUntilTheAnswerSettlesThenNoMore)
{
    const OCMessage finished = chatMessage(QStringLiteral("msg_1"), chat, QStringLiteral("assistant"), 1, 2);
    // Answers on a route are served in order, so the three message reads get empty, empty, then
    // the finished reply, paired with busy, busy, idle from the status route.
    for (const QByteArray& body : {QByteArray("[]"), QByteArray("[]"), transcriptJson({finished})})
        engine.answerJson("GET", "/session/ses_open/message", 200, body);
    engine.answerJson("GET", "/question", 200, "[]");
    for (const char* status : {"busy", "busy", "idle"})
        engine.answerJson("GET", "/session/status", 200, QByteArray(R"({"ses_open":{"type":")") + status + "\"}}");
    AppTestStore store(openChat(true), appReducer(harness), clock.clock());
    // What the loop dispatches after a read that brings nothing new: no messages, no questions, a
    // busy status.
    const Action stillBusy = actions::ActiveSessionReconciled{chat, {}, {}, OCSessionStatus{QStringLiteral("busy")}};

    // The engine starts working: the loop starts, its first read 2 s later.
    store.send(sseAction(engineEvent(QStringLiteral("session.status"),
                                     {{QStringLiteral("sessionID"), chat},
                                      {QStringLiteral("status"), QJsonObject{{QStringLiteral("type"), QStringLiteral("busy")}}}})),
               [&](State& s) { s.startStreaming(harness.now); });
    // At 1999 ms the single sleep is still pending; the next millisecond wakes it and starts the
    // first read.
    clock.advance(1999);
    EXPECT_EQ(clock.pendingSleeps(), 1);
    clock.advance(1);
    store.receive(stillBusy, {}, effectTimeoutMs);

    // The pause runs from the end of the read.
    ASSERT_TRUE(store.runUntil([&] { return clock.pendingSleeps() == 1; }, effectTimeoutMs));
    clock.advance(1999);
    // Still one message read 1999 ms into the second pause, so the pause is measured from the end
    // of the read, not from its start.
    EXPECT_EQ(requestsTo(engine, "/session/ses_open/message"), 1);
    clock.advance(1);
    store.receive(stillBusy, {}, effectTimeoutMs);

    ASSERT_TRUE(store.runUntil([&] { return clock.pendingSleeps() == 1; }, effectTimeoutMs));
    // The third read returns the finished reply with an idle status, so the state takes the
    // engine's transcript and stops streaming.
    clock.advance(2000);
    store.receive(Action{actions::ActiveSessionReconciled{chat, {finished}, {}, OCSessionStatus{QStringLiteral("idle")}}},
                  [&](State& s) {
                      s.messages = State::Transcript{finished};
                      s.stopStreaming();
                  },
                  effectTimeoutMs);

    // With the answer settled the loop ends, leaving no running effect.
    EXPECT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, effectTimeoutMs));
    // Another 20 s brings no further read: three message reads and nine requests in all, three per
    // loop read.
    clock.advance(20000);
    EXPECT_EQ(requestsTo(engine, "/session/ses_open/message"), 3);
    EXPECT_EQ(engine.authorizedRequests().size(), 9);
    // While the turn streams the loop reads the chat's last messages only, whatever its length.
    for (const auto& request : engine.authorizedRequests()) {
        if (request.path != "/session/ses_open/message")
            continue;
        // Every message read the loop made carried the same limit, loopReadMessageCount.
        EXPECT_EQ(request.query().queryItemValue(QStringLiteral("limit")), QString::number(loopReadMessageCount));
    }
}

TEST_F(Reconciliation, AFailingLoopReadIsLoggedAndTriedAgainUntilALoadEndsTheLoop)
{
    // Nothing is scripted: every read of the engine fails.
    AppTestStore store(openChat(true), appReducer(harness), clock.clock());
    // A loop effect is made only with both a chat id and an engine descriptor; the next two lines
    // check that dropping either one yields no effect.
    const Fx loop = reconcileActiveSessionLoopIfPossible(harness.reducer(), chat, store.state());
    ASSERT_FALSE(loop.isNone());
    EXPECT_TRUE(reconcileActiveSessionLoopIfPossible(harness.reducer(), std::nullopt, store.state()).isNone());
    EXPECT_TRUE(reconcileActiveSessionLoopIfPossible(harness.reducer(), chat, openChat(false)).isNone());

    // Started by an unfinished reply of the open chat.
    store.send(actions::SseEvent{engineEvent(QStringLiteral("message.updated"),
                                             {{QStringLiteral("info"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m")},
                                                                                   {QStringLiteral("sessionID"), chat},
                                                                                   {QStringLiteral("role"), QStringLiteral("assistant")},
                                                                                   {QStringLiteral("time"), QJsonObject{{QStringLiteral("created"), 1}}}}}})},
               [&](State& s) {
                   // The reply has a creation time but no completion time, so it counts as
                   // unfinished and streaming starts, which starts the loop.
                   s.messages.append(chatMessage(QStringLiteral("m"), chat, QStringLiteral("assistant"), 1));
                   s.startStreaming(harness.now);
               });
    // Each round waits for the pause, wakes it, and waits for the failing read, so three
    // consecutive failures still lead to a fourth pause.
    for (int read = 1; read <= 3; ++read) {
        ASSERT_TRUE(store.runUntil([&] { return clock.pendingSleeps() == 1; }, effectTimeoutMs));
        clock.advance(2000);
        ASSERT_TRUE(store.runUntil([&] { return requestsTo(engine, "/session/ses_open/message") == read; }, effectTimeoutMs));
    }

    // The chat's own load replaces the transcript, ends streaming and the loop.
    const OCMessage loaded = chatMessage(QStringLiteral("m"), chat, QStringLiteral("assistant"), 1, 2);
    // The load for the open chat is what stops the loop here, since no read ever succeeds to
    // settle it.
    store.send(actions::MessagesLoaded{chat, {loaded}, std::nullopt}, [&](State& s) {
        s.messages = State::Transcript{loaded};
        s.stopStreaming();
    });
    EXPECT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, effectTimeoutMs));
}

TEST_F(Reconciliation, ALateLoadMadeForAnotherChatIsDropped)
{
    const OCMessage current = chatMessage(QStringLiteral("msg_now"), chat, QStringLiteral("user"), 1);
    State start = openChat();
    start.messages = State::Transcript{current};
    // Streaming is on so that a wrongly applied load would visibly change the state.
    start.startStreaming(harness.now);
    const Reducer reducer = harness.reducer();

    struct Case {
        const char* name;
        bool chatOpen;
        QString loadedFor;
    };
    // One load arrives for another chat while this one is open; the other arrives for this chat
    // after nothing is selected any more.
    const Case dropped[] = {
        {"the chat open before", true, otherChat},
        {"no chat open any more", false, chat},
    };
    for (const Case& c : dropped) {
        State state = start;
        if (!c.chatOpen)
            state.selection.reset();
        const State before = state;
        const Fx effect = reducer(state, actions::MessagesLoaded{c.loadedFor, {}, std::nullopt});
        // The state stays equal and no effect is made, not even a cancel of the loop.
        EXPECT_EQ(state, before) << c.name;
        EXPECT_TRUE(effect.isNone()) << c.name;
    }
}

TEST_F(Reconciliation, ALoadedChatShowsWhetherTheEngineStillWorksOnIt)
{
    const OCMessage prompt = chatMessage(QStringLiteral("msg_u"), chat, QStringLiteral("user"), 1);
    const OCMessage finished = chatMessage(QStringLiteral("msg_a"), chat, QStringLiteral("assistant"), 2, 3);
    // Same id as the finished reply but without a completion time, so the reply is still under
    // way.
    const OCMessage underWay = chatMessage(QStringLiteral("msg_a"), chat, QStringLiteral("assistant"), 2);
    // Builds a status of the given type with an optional message; only the retry case passes one.
    const auto status = [](const char* type, std::optional<QString> message = std::nullopt) {
        return std::optional<OCSessionStatus>(OCSessionStatus{QLatin1String(type), std::nullopt, std::move(message), std::nullopt});
    };
    struct Case {
        const char* name;
        std::vector<OCMessage> loaded;
        std::optional<OCSessionStatus> status;
        bool working;
        std::optional<QString> banner;
    };
    // The chat counts as working when its last reply is unfinished or the engine lists it busy or
    // retrying; only retry sets the banner, from its message.
    const Case cases[] = {
        {"an empty chat", {}, std::nullopt, false, std::nullopt},
        {"a finished reply, nothing listed", {prompt, finished}, std::nullopt, false, std::nullopt},
        {"a reply under way (a long silent command)", {prompt, underWay}, std::nullopt, true, std::nullopt},
        {"busy between two steps of a turn", {prompt, finished}, status("busy"), true, std::nullopt},
        {"retrying shows why", {prompt}, status("retry", QStringLiteral("Overloaded")), true, QStringLiteral("Overloaded")},
    };
    const Reducer reducer = harness.reducer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever the chat showed before it was left, the engine's word decides.
        for (const bool wasStreaming : {false, true}) {
            State state = openChat(true);
            if (wasStreaming)
                state.startStreaming(harness.now.addSecs(-60));
            // The load carries the engine's status next to the messages, and that status is what
            // decides working or idle.
            const Fx effect = reducer(state, actions::MessagesLoaded{chat, c.loaded, c.status});
            EXPECT_EQ(state.messages.toVector(), c.loaded);
            EXPECT_EQ(state.isStreaming, c.working);
            EXPECT_EQ(state.lastError, c.banner);
            // Working: the re-read loop watches for the end; idle: the loop stops.
            EXPECT_EQ(cancelsPolling(effect), !c.working);
            // Either way the load yields some effect: the polling cancel when idle, otherwise one
            // that keeps the re-read loop watching.
            EXPECT_EQ(effect.isNone(), false);
        }
    }
}

TEST_F(Reconciliation, ASnapshotMergesIntoTheOpenChatByItsRules)
{
    const QDateTime sent = harness.now;
    const double sentMs = double(sent.toMSecsSinceEpoch());
    const QDateTime earlier = sent.addSecs(-60);
    // The optimistic prompt is stamped with the send time itself, the same instant streaming
    // starts in the working cases.
    const OCMessage optimistic = chatMessage(QStringLiteral("user-pending-1"), chat, QStringLiteral("user"), sentMs);
    const OCMessage oldReply = chatMessage(QStringLiteral("msg_0"), chat, QStringLiteral("assistant"), 10, 20);
    // The engine's copies of the prompt are stamped 500 ms and 1500 ms before the send; the cases
    // below show that the first counts as fresh and the second does not.
    const OCMessage prompt = chatMessage(QStringLiteral("msg_u"), chat, QStringLiteral("user"), sentMs - 500);
    const OCMessage stalePrompt = chatMessage(QStringLiteral("msg_u"), chat, QStringLiteral("user"), sentMs - 1500);
    const OCMessage finished = chatMessage(QStringLiteral("msg_a"), chat, QStringLiteral("assistant"), sentMs, sentMs + 10);
    const auto status = [](const char* type, std::optional<QString> message = std::nullopt) {
        return OCSessionStatus{QLatin1String(type), std::nullopt, std::move(message), std::nullopt};
    };

    struct Case {
        const char* name;
        std::function<void(State&)> before;
        std::vector<OCMessage> messages;
        std::vector<OCQuestionRequest> questions;
        std::optional<OCSessionStatus> status;
        // Whether the merge reports the snapshot as an answer to the open chat; it is false for
        // another session, for no chat open, and for the stale prompt alone.
        bool answered;
        std::function<void(State&)> after; // applied to the state before the merge
    };
    const auto nothing = [](State&) {};
    const auto working = [&](State& s) { s.startStreaming(sent); };
    // Builds an after step that only swaps in the engine's transcript and changes nothing else.
    const auto withTranscript = [&](std::vector<OCMessage> messages) {
        return [messages](State& s) { s.messages = State::Transcript(messages); };
    };
    // Cases with an empty message list keep the shown transcript; a non-empty list replaces it,
    // including any optimistic prompts.
    const Case cases[] = {
        {"another session's snapshot", [](State& s) { s.selection = Selection::chat(otherChat); }, {finished}, {},
         status("idle"), false, nothing},
        {"no chat open", [](State& s) { s.selection.reset(); }, {finished}, {}, status("idle"), false, nothing},
        {"no messages keeps the transcript and an idle status still ends the work",
         [&](State& s) { working(s); s.messages = State::Transcript{oldReply, optimistic}; }, {}, {}, status("idle"), false,
         [](State& s) { s.stopStreaming(); }},
        {"a question of the open chat waits for the user",
         [&](State& s) {
             working(s);
             s.lastError = QStringLiteral("old");
             s.pendingPrompts = {{chat, {folder, {}, {question(QStringLiteral("q_mine_old"), chat)}}},
                                 {otherChat, {folder, {}, {question(QStringLiteral("q_x"), otherChat)}}}};
         },
         {}, {question(QStringLiteral("q_y"), otherChat), question(QStringLiteral("q_mine"), chat)}, status("busy"), true,
         [&](State& s) {
             s.stopStreaming();
             s.lastError.reset();
             // The chat's questions become the engine's; another chat's stay as they were.
             s.pendingPrompts = {{chat, {folder, {}, {question(QStringLiteral("q_mine"), chat)}}},
                                 {otherChat, {folder, {}, {question(QStringLiteral("q_x"), otherChat)}}}};
         }},
        {"busy while idle", nothing, {}, {}, status("busy"), true, [&](State& s) { s.startStreaming(sent); }},
        {"retry shows its message", [](State& s) { s.lastError = QStringLiteral("old"); }, {}, {},
         status("retry", QStringLiteral("Overloaded")), true,
         [&](State& s) {
             s.startStreaming(sent);
             s.lastError = QStringLiteral("Overloaded");
         }},
        {"idle while the prompt is unanswered keeps working",
         [&](State& s) { s.startStreaming(earlier); }, {oldReply, prompt}, {}, status("idle"), true,
         withTranscript({oldReply, prompt})},
        {"idle after a finished reply ends the work", working, {prompt, finished}, {}, status("idle"), true,
         [&](State& s) {
             s.messages = State::Transcript{prompt, finished};
             s.stopStreaming();
         }},
        {"busy with a finished last reply ends the work too", nothing, {prompt, finished}, {}, status("busy"), true,
         withTranscript({prompt, finished})},
        {"the engine's copy of the prompt half a second early is fresh", working, {prompt}, {}, std::nullopt, true,
         withTranscript({prompt})},
        {"a copy a second and a half early is not", working, {stalePrompt}, {}, std::nullopt, false,
         withTranscript({stalePrompt})},
        {"an earlier reply answers at once", working, {oldReply, stalePrompt}, {}, std::nullopt, true,
         withTranscript({oldReply, stalePrompt})},
        {"optimistic prompts are replaced by the engine's transcript",
         [&](State& s) { working(s); s.messages = State::Transcript{oldReply, optimistic}; }, {oldReply, prompt}, {},
         std::nullopt, true, withTranscript({oldReply, prompt})},
    };
    const Reducer reducer = harness.reducer();
    for (const Case& c : cases) {
        State state = openChat();
        c.before(state);
        // The expected state starts from the same pre-merge state, so each case's after step lists
        // only the changes the merge should make.
        State expected = state;
        c.after(expected);
        const bool answered =
            applySessionReconciliation(reducer, chat, State::Transcript(c.messages), c.questions, c.status, state);
        EXPECT_EQ(answered, c.answered) << c.name;
        // changedFields names the fields that differ, so a failing case shows what the merge got
        // wrong.
        EXPECT_EQ(state, expected) << c.name << "\n" << State::changedFields(expected, state).join(u',').toStdString();
    }
}

TEST_F(Reconciliation, ASettledAnswerStopsTheLoop)
{
    const OCMessage finished = chatMessage(QStringLiteral("msg_a"), chat, QStringLiteral("assistant"), 1, 2);
    const OCMessage underWay = chatMessage(QStringLiteral("msg_a"), chat, QStringLiteral("assistant"), 1);
    struct Case {
        const char* name;
        QString sessionID;
        State::Transcript messages;
        QList<OCQuestionRequest> pendingElsewhere;
        bool stops;
    };
    // Only a reply for the open chat that is present and finished stops the loop; a pending
    // question of another session does not count as settled.
    const Case cases[] = {
        {"answered and no longer working", chat, {finished}, {}, true},
        // Another chat waiting for the user does not make this one's answer settled.
        {"answered, working, with another session's question pending", chat, {underWay}, {question(QStringLiteral("q"), otherChat)}, false},
        {"answered and still working", chat, {underWay}, {}, false},
        {"not answered", chat, {}, {}, false},
        {"another session", otherChat, {finished}, {}, false},
    };
    for (const Case& c : cases) {
        State state = openChat();
        state.startStreaming(harness.now);
        // Indexing pendingPrompts by session creates that session's entry before the question is
        // appended.
        for (const OCQuestionRequest& waiting : c.pendingElsewhere)
            state.pendingPrompts[waiting.sessionID].questions.append(waiting);
        const Fx effect =
            harness.reducer()(state, actions::ActiveSessionReconciled{c.sessionID, c.messages, {}, std::nullopt});
        EXPECT_EQ(cancelsPolling(effect), c.stops) << c.name;
        // Every case that does not stop the loop yields no effect at all.
        EXPECT_EQ(effect.isNone(), !c.stops) << c.name;
    }
}

TEST_F(Reconciliation, AReReadWithNothingNewChangesNothingTheViewsSee)
{
    const OCMessage hello = chatMessage(QStringLiteral("msg_0"), chat, QStringLiteral("user"), 10, std::nullopt,
                                        {textPart(QStringLiteral("prt_0"), QStringLiteral("Hi"))});
    const OCMessage reply = chatMessage(QStringLiteral("msg_1"), chat, QStringLiteral("assistant"), 20, 21,
                                        {textPart(QStringLiteral("prt_1"), QStringLiteral("Hello"))});
    const OCMessage question = chatMessage(QStringLiteral("msg_2"), chat, QStringLiteral("user"), 30, std::nullopt,
                                           {textPart(QStringLiteral("prt_2"), QStringLiteral("Tell me more"))});
    const OCMessage streamed = chatMessage(QStringLiteral("msg_3"), chat, QStringLiteral("assistant"), 40, std::nullopt,
                                           {textPart(QStringLiteral("prt_3"), QStringLiteral("Well, the"))});
    // The engine lists a part's text only once the part has ended.
    const OCMessage listed = chatMessage(QStringLiteral("msg_3"), chat, QStringLiteral("assistant"), 40, std::nullopt,
                                         {textPart(QStringLiteral("prt_3"), QString())});
    // The shown last message holds streamed text that the engine's listed copy lacks, since that
    // part has not ended.
    State start = openChat(true);
    start.messages = State::Transcript{hello, reply, question, streamed};
    start.startStreaming(harness.now);

    struct Case {
        const char* name;
        std::function<State::Transcript(const State::Transcript& shown)> read;
    };
    // The three reads cover freshly decoded copies, copies sharing the shown elements, and the
    // shorter tail that the loop reads.
    const Case cases[] = {
        {"the whole chat, as decoded", [&](const State::Transcript&) { return State::Transcript{hello, reply, question, listed}; }},
        {"the whole chat, holding the shown messages",
         [&](const State::Transcript& shown) { return shareShown({hello, reply, question, listed}, shown); }},
        {"the chat's last messages, as the loop reads them", [&](const State::Transcript&) { return State::Transcript{question, listed}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store per case keeps one case's merge from leaking into the next.
        AppTestStore store(start, appReducer(harness), clock.clock());
        const State::Transcript shown = store.state().messages;
        // Exhaustive: no field changes, no effect starts.
        store.send(actions::ActiveSessionReconciled{chat, c.read(shown), {}, OCSessionStatus{QStringLiteral("busy")}});
        // And the views find the very messages they show: nothing for them to rebuild.
        ASSERT_EQ(store.state().messages.size(), shown.size());
        // Element identity, not just equality, is checked, so each shown message object is kept
        // rather than rebuilt.
        for (qsizetype i = 0; i < shown.size(); ++i)
            EXPECT_EQ(store.state().messages.element(i), shown.element(i)) << i;
    }
}

} // namespace app_feature_reconciliation_tests
