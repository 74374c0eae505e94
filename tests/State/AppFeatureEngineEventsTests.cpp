/*
 * Feeds engine server-sent events, wrapped by sseAction, into the app reducer. Tests check how the
 * open chat's transcript, the streaming indicator and its start time, the error banner, the
 * pending permission and question prompts, the chat list and relay forwarding respond. Some tests
 * call harness.reducer() on a State and inspect the returned Fx. Others drive an AppTestStore on a
 * TestClock against a TestEngineServer that answers queued HTTP replies, so the re-reads an event
 * starts come back as received actions. The fixture creates a real temporary project folder, so
 * the workspace path is canonical.
 */
#include "AppFeatureTestSupport.h"

#include "State/AppFeature+EngineEvents.h"

#include "Async/Clock.h"
#include "Sidecar/SidecarAPI.h"
#include "Models/EngineFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace app_feature_engine_events_tests {

using namespace AppFeature;

namespace {

// The chat held open by the fixture's states, against another chat of which only events arrive.
const QString chat = QStringLiteral("ses_open");
const QString otherChat = QStringLiteral("ses_other");
// Upper bound for waiting on effects that travel over real HTTP to the test engine.
constexpr int effectTimeoutMs = 20000;

// A message header as the engine sends it. An absent completed time is what marks a reply as still
// under way.
QJsonObject infoJson(const QString& id, const QString& sessionID, const QString& role, double created,
                     std::optional<double> completed = std::nullopt)
{
    QJsonObject time{{QStringLiteral("created"), created}};
    if (completed)
        time.insert(QStringLiteral("completed"), *completed);
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("sessionID"), sessionID},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("time"), time}};
}

SidecarEvent messageUpdated(const QString& id, const QString& sessionID, const QString& role, double created,
                            std::optional<double> completed = std::nullopt)
{
    return engineEvent(QStringLiteral("message.updated"),
                       {{QStringLiteral("info"), infoJson(id, sessionID, role, created, completed)}});
}

// Goes through the test server's wire format and SidecarEvent::parse, so deltas reach the reducer
// in the same form as live ones. The dereference assumes the text parses.
SidecarEvent delta(const QString& sessionID, const QString& messageID, const QString& partID, const QString& text,
                   const QString& field = QStringLiteral("text"))
{
    return *SidecarEvent::parse(TestEngineServer::deltaEvent(sessionID, messageID, partID, text, field));
}

// Stamps the session and message ids onto the part, so the reducer can find the message the part
// belongs to.
SidecarEvent partUpdated(const QString& sessionID, const QString& messageID, const QJsonObject& part)
{
    QJsonObject withIds = part;
    withIds.insert(QStringLiteral("sessionID"), sessionID);
    withIds.insert(QStringLiteral("messageID"), messageID);
    return engineEvent(QStringLiteral("message.part.updated"), {{QStringLiteral("part"), withIds}});
}

// A bash tool part whose status decides, together with the reply's completion, whether the chat
// still counts as working.
QJsonObject toolPartJson(const QString& id, const QString& status)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("tool")},
                       {QStringLiteral("tool"), QStringLiteral("bash")},
                       {QStringLiteral("callID"), QStringLiteral("call_1")},
                       {QStringLiteral("state"), QJsonObject{{QStringLiteral("status"), status}}}};
}

SidecarEvent statusEvent(const QString& sessionID, const QJsonObject& status)
{
    return engineEvent(QStringLiteral("session.status"),
                       {{QStringLiteral("sessionID"), sessionID}, {QStringLiteral("status"), status}});
}

// Adds the session id to any property set, for the many events that carry nothing else.
SidecarEvent withSession(const char* type, const QString& sessionID, QJsonObject properties = {})
{
    properties.insert(QStringLiteral("sessionID"), sessionID);
    return engineEvent(QLatin1String(type), properties);
}

// The JSON form of a permission request as the engine sends it. permission() below must describe
// the same request decoded, since tests compare the stored value against it.
QJsonObject permissionJson(const QString& id, const QString& sessionID)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("sessionID"), sessionID},
                       {QStringLiteral("permission"), QStringLiteral("bash")},
                       {QStringLiteral("patterns"), QJsonArray{QStringLiteral("ls")}},
                       {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("command"), QStringLiteral("ls")}}}};
}

OCPermissionRequest permission(const QString& id, const QString& sessionID)
{
    return OCPermissionRequest{id, sessionID, QStringLiteral("bash"), {QStringLiteral("ls")},
                               {{QStringLiteral("command"), QStringLiteral("ls")}}};
}

// A question request with an empty list of questions; tests only care about its id and session.
OCQuestionRequest question(const QString& id, const QString& sessionID)
{
    return OCQuestionRequest{id, sessionID, {}};
}

// Ids of prompts inserted locally before the engine confirms them. The confirmation test shows
// that the reducer folds such user messages into the engine's own copy.
QString optimisticID(int n)
{
    return QStringLiteral("user-pending-%1").arg(n);
}

} // namespace

class EngineEvents : public ::testing::Test {
protected:
    // An ASSERT here stops the test before it runs. The path is resolved to canonical form so it
    // compares equal to what the reducer stores.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QString path = QDir(root.path()).filePath(QStringLiteral("project"));
        ASSERT_TRUE(QDir().mkpath(path));
        folder = *State::canonicalLocalProjectPath(path);
    }

    // The open chat of the project folder, no engine running.
    State openChat() const
    {
        // No engine descriptor is set, so the reducer has nothing to re-read. Tests built on this
        // state expect no effect.
        State state;
        state.selection = Selection::chat(chat);
        state.workspacePath = folder;
        return state;
    }

    // Points the state at the test engine and marks the sidecar ready, so the re-reads and list
    // loads actually go out as HTTP requests.
    State openChatWithEngine() const
    {
        State state = openChat();
        state.runtimeDescriptor = engine.descriptor();
        state.sidecarReady = true;
        return state;
    }

    QTemporaryDir root;
    QString folder;
    AppFeatureHarness harness;
    TestClock clock;
    TestEngineServer engine;
};

TEST_F(EngineEvents, DeltasHelAndLoMakeOnePartHelloAndTheCompletedReplyEndsStreaming)
{
    // The store is exhaustive here, so each closure must state the whole change its event makes.
    AppTestStore store(openChat(), appReducer(harness), clock.clock());
    const QString reply = QStringLiteral("msg_reply");

    store.send(sseAction(messageUpdated(reply, chat, QStringLiteral("assistant"), 1000)), [&](State& s) {
        s.messages.append(chatMessage(reply, chat, QStringLiteral("assistant"), 1000));
        s.isStreaming = true;
        s.streamingStartedAt = harness.now;
    });
    // The first delta creates the part; the second, with the same part id, appends to it, giving
    // "Hello" in one part rather than two.
    store.send(sseAction(delta(chat, reply, QStringLiteral("prt_1"), QStringLiteral("Hel"))), [](State& s) {
        s.messages.modify(0, [](OCMessage& m) { m.parts.push_back(textPart(QStringLiteral("prt_1"), QStringLiteral("Hel"))); });
    });
    store.send(sseAction(delta(chat, reply, QStringLiteral("prt_1"), QStringLiteral("lo"))), [](State& s) {
        s.messages.modify(0, [](OCMessage& m) { m.parts.back().text = QStringLiteral("Hello"); });
    });
    // The completion time on the reply's header is what ends streaming.
    store.send(sseAction(messageUpdated(reply, chat, QStringLiteral("assistant"), 1000, 2000)), [](State& s) {
        s.messages.modify(0, [](OCMessage& m) { m.info.time.completed = 2000; });
        s.stopStreaming();
    });

    ASSERT_EQ(store.state().messages.size(), 1);
    ASSERT_EQ(store.state().messages.at(0).parts.size(), 1u);
    EXPECT_EQ(store.state().messages.at(0).parts.at(0).text, QStringLiteral("Hello"));
}

TEST_F(EngineEvents, AnOlderReReadLandingWhileDeltasStreamNeverTakesTextBack)
{
    const QString reply = QStringLiteral("msg_reply");
    const QString part = QStringLiteral("prt_1");
    const OCMessage prompt = chatMessage(QStringLiteral("msg_u"), chat, QStringLiteral("user"), 900, std::nullopt,
                                         {textPart(QStringLiteral("prt_u"), QStringLiteral("write a story"))});
    // What the engine held when the re-read was answered: the first word only.
    const OCMessage olderReply =
        chatMessage(reply, chat, QStringLiteral("assistant"), 1000, std::nullopt, {textPart(part, QStringLiteral("The"))});
    // A re-read answered while the engine held only "The", still busy, arriving after the stream
    // has already shown more.
    const Action olderRead =
        actions::ActiveSessionReconciled{chat, {prompt, olderReply}, {}, OCSessionStatus{QStringLiteral("busy")}};
    State start = openChat();
    start.messages = State::Transcript{prompt};
    AppTestStore store(start, appReducer(harness), clock.clock());
    store.setExhaustive(false);
    // Returns "<missing>" when the message is gone, so a dropped message shows up as a failed text
    // comparison.
    const auto textOf = [&](const QString& messageID) {
        for (const OCMessage& message : store.state().messages)
            if (message.info.id == messageID)
                return message.textContent();
        return QStringLiteral("<missing>");
    };

    store.send(sseAction(messageUpdated(reply, chat, QStringLiteral("assistant"), 1000)));
    store.send(sseAction(delta(chat, reply, part, QStringLiteral("The quick"))));
    // The stale read must not shorten text the stream already delivered, and later deltas keep
    // appending onto the longer text.
    store.send(olderRead);
    EXPECT_EQ(textOf(reply), QStringLiteral("The quick"));
    store.send(sseAction(delta(chat, reply, part, QStringLiteral(" brown"))));
    EXPECT_EQ(textOf(reply), QStringLiteral("The quick brown"));

    // A next step the stream has begun and the read does not know yet stays, text and all.
    const QString next = QStringLiteral("msg_next");
    // A second reply the read has never seen stays in the transcript with its text, giving prompt,
    // reply and next: 3 messages.
    store.send(sseAction(messageUpdated(next, chat, QStringLiteral("assistant"), 3000)));
    store.send(sseAction(delta(chat, next, QStringLiteral("prt_2"), QStringLiteral("fox"))));
    store.send(olderRead);
    EXPECT_EQ(textOf(reply), QStringLiteral("The quick brown"));
    EXPECT_EQ(textOf(next), QStringLiteral("fox"));
    EXPECT_EQ(store.state().messages.size(), 3);

    // The stream saw the turn end; a read from before it does not start it again.
    store.send(sseAction(messageUpdated(reply, chat, QStringLiteral("assistant"), 1000, 2000)));
    store.send(sseAction(messageUpdated(next, chat, QStringLiteral("assistant"), 3000, 4000)));
    ASSERT_FALSE(store.state().isStreaming);
    // Both replies are complete and streaming has stopped. This read carries no status, and it
    // restores neither shorter text nor the indicator.
    store.send(actions::ActiveSessionReconciled{chat, {prompt, olderReply}, {}, std::nullopt});
    EXPECT_EQ(textOf(reply), QStringLiteral("The quick brown"));
    EXPECT_EQ(textOf(next), QStringLiteral("fox"));
    EXPECT_FALSE(store.state().isStreaming);

    // The engine's finished transcript is the last word, even where it says less.
    const OCMessage finished =
        chatMessage(reply, chat, QStringLiteral("assistant"), 1000, 2000, {textPart(part, QStringLiteral("The end."))});
    const OCMessage nextFinished = chatMessage(next, chat, QStringLiteral("assistant"), 3000, 4000,
                                               {textPart(QStringLiteral("prt_2"), QStringLiteral("fox"))});
    // Once the engine's copies are complete they replace the local ones outright. The reply's text
    // becomes "The end." even though the stream had shown more.
    store.send(actions::ActiveSessionReconciled{chat, {prompt, finished, nextFinished}, {}, std::nullopt});
    EXPECT_EQ(store.state().messages.toVector(), (std::vector<OCMessage>{prompt, finished, nextFinished}));
}

TEST_F(EngineEvents, ADeltaChangesOnlyItsOwnMessageInTheTranscript)
{
    State state = openChat();
    state.messages = State::Transcript{chatMessage(QStringLiteral("msg_1"), chat, QStringLiteral("user"), 1),
                                       chatMessage(QStringLiteral("msg_2"), chat, QStringLiteral("assistant"), 2)};
    const State before = state;
    // The reducer is called directly on the state, with no store; the reasoning field makes the
    // delta a reasoning part.
    harness.reducer()(state, sseAction(delta(chat, QStringLiteral("msg_2"), QStringLiteral("prt_r"), QStringLiteral("hm"),
                                             QStringLiteral("reasoning"))));

    // The untouched message is the very same shared element; only the changed one is new.
    EXPECT_EQ(state.messages.element(0), before.messages.element(0));
    EXPECT_NE(state.messages.element(1), before.messages.element(1));
    EXPECT_EQ(state.messages.at(1).parts,
              (std::vector<OCMessagePart>{textPart(QStringLiteral("prt_r"), QStringLiteral("hm"), QStringLiteral("reasoning"))}));
}

TEST_F(EngineEvents, DeltasThatCannotLandChangeNothing)
{
    State start = openChat();
    start.messages = State::Transcript{chatMessage(QStringLiteral("msg_1"), chat, QStringLiteral("assistant"), 1)};
    // A delta for a field other than text or reasoning, and one with no delta text, must both
    // leave the state equal and start no effect.
    const std::pair<const char*, SidecarEvent> cases[] = {
        {"a field other than text or reasoning", delta(chat, QStringLiteral("msg_1"), QStringLiteral("p"), QStringLiteral("x"), QStringLiteral("output"))},
        {"no delta", withSession("message.part.delta", chat, {{QStringLiteral("messageID"), QStringLiteral("msg_1")},
                                                              {QStringLiteral("partID"), QStringLiteral("p")},
                                                              {QStringLiteral("field"), QStringLiteral("text")}})},
    };
    for (const auto& [name, event] : cases) {
        State state = start;
        const Fx effect = harness.reducer()(state, sseAction(event));
        EXPECT_EQ(state, start) << name;
        EXPECT_TRUE(effect.isNone()) << name;
    }
}

TEST_F(EngineEvents, AConfirmedPromptReplacesTheOptimisticOnes)
{
    const QString confirmed = QStringLiteral("msg_user");
    // The first optimistic prompt carries session "pending" and still gets folded, so its session
    // id plays no part in matching.
    const OCMessage first = chatMessage(optimisticID(1), QStringLiteral("pending"), QStringLiteral("user"), 1,
                                        std::nullopt, {textPart(optimisticID(1) + QStringLiteral("-text"), QStringLiteral("hi"))});
    const OCMessage second = chatMessage(optimisticID(2), chat, QStringLiteral("user"), 2);
    const OCMessage earlier = chatMessage(QStringLiteral("msg_0"), chat, QStringLiteral("assistant"), 0, 1);
    const OCMessage engineCopy = chatMessage(confirmed, chat, QStringLiteral("user"), 5, std::nullopt,
                                             {textPart(QStringLiteral("prt_u"), QStringLiteral("hi"))});
    const OCMessage notAPrompt = chatMessage(optimisticID(3), chat, QStringLiteral("assistant"), 3);
    const OCMessage confirmedHeader = chatMessage(confirmed, chat, QStringLiteral("user"), 5);
    // The event's header equals engineCopy's own header, so the expected result is that copy
    // unchanged, with its parts kept.
    OCMessage engineCopyNewHeader = engineCopy;

    struct Case {
        const char* name;
        std::vector<OCMessage> before;
        std::vector<OCMessage> after;
    };
    // With no engine copy, the first optimistic prompt turns into the confirmed header without its
    // parts and the rest go. With the copy present, every optimistic prompt goes. An optimistic id
    // on an assistant message is never folded, and the header is appended after it.
    const Case cases[] = {
        {"the first becomes the confirmed message without parts, the others go",
         {earlier, first, second}, {earlier, confirmedHeader}},
        {"with the confirmed message already there every optimistic prompt goes and its parts stay",
         {first, engineCopy, second}, {engineCopyNewHeader}},
        {"an optimistic message that is no user prompt is never folded",
         {notAPrompt}, {notAPrompt, confirmedHeader}},
    };
    for (const Case& c : cases) {
        State state = openChat();
        state.messages = State::Transcript(c.before);
        const Fx effect = harness.reducer()(state, sseAction(messageUpdated(confirmed, chat, QStringLiteral("user"), 5)));
        EXPECT_EQ(state.messages.toVector(), c.after) << c.name;
        EXPECT_FALSE(state.isStreaming) << c.name;
        EXPECT_TRUE(effect.isNone()) << c.name;
    }
}

TEST_F(EngineEvents, PartUpdatesReplaceOrAppendAndOnlyWorkTurnsTheIndicatorOn)
{
    const QString reply = QStringLiteral("msg_reply");
    struct Case {
        const char* name;
        OCMessage message;
        QJsonObject part;
        bool working;
    };
    // The working flag: a text part, a running tool, or any tool of an unfinished reply turns the
    // indicator on. A completed or failed tool of a finished reply leaves it off.
    const Case cases[] = {
        {"a text part of the user's own message", chatMessage(reply, chat, QStringLiteral("user"), 1),
         QJsonObject{{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("type"), QStringLiteral("text")},
                     {QStringLiteral("text"), QStringLiteral("hi")}},
         true},
        {"a running tool of a finished reply", chatMessage(reply, chat, QStringLiteral("assistant"), 1, 2),
         toolPartJson(QStringLiteral("p"), QStringLiteral("running")), true},
        {"a completed tool of an unfinished reply", chatMessage(reply, chat, QStringLiteral("assistant"), 1),
         toolPartJson(QStringLiteral("p"), QStringLiteral("completed")), true},
        {"a completed tool of a finished reply", chatMessage(reply, chat, QStringLiteral("assistant"), 1, 2),
         toolPartJson(QStringLiteral("p"), QStringLiteral("completed")), false},
        {"a failed tool of a finished reply", chatMessage(reply, chat, QStringLiteral("assistant"), 1, 2),
         toolPartJson(QStringLiteral("p"), QStringLiteral("error")), false},
    };
    for (const Case& c : cases) {
        // Each case runs once with no part "p" and once with an old text part "p". Exactly one
        // part must remain either way, because the update replaces a part with the same id and
        // otherwise appends.
        for (const bool alreadyThere : {false, true}) {
            State state = openChat();
            OCMessage message = c.message;
            if (alreadyThere)
                message.parts.push_back(textPart(QStringLiteral("p"), QStringLiteral("old")));
            state.messages = State::Transcript{message};
            const SidecarEvent event = partUpdated(chat, reply, c.part);
            harness.reducer()(state, sseAction(event));

            ASSERT_EQ(state.messages.at(0).parts.size(), 1u) << c.name;
            EXPECT_EQ(state.messages.at(0).parts.at(0), *event.properties.part) << c.name;
            EXPECT_EQ(state.isStreaming, c.working) << c.name;
            EXPECT_EQ(state.streamingStartedAt.has_value(), c.working) << c.name;
        }
    }
}

TEST_F(EngineEvents, APartOfAnUnknownMessageIsLoggedAndTheSessionIsReadAgainAtOnce)
{
    // One queued answer for each of the three requests a re-read makes: the transcript, the
    // questions and the session statuses.
    engine.answerJson("GET", "/session/ses_open/message", 200, "[]");
    engine.answerJson("GET", "/question", 200, "[]");
    engine.answerJson("GET", "/session/status", 200, "{}");
    AppTestStore store(openChatWithEngine(), appReducer(harness), clock.clock());

    store.send(sseAction(partUpdated(chat, QStringLiteral("msg_unknown_and_long_id"),
                                     {{QStringLiteral("id"), QStringLiteral("p")}, {QStringLiteral("type"), QStringLiteral("text")}})));
    // The part's message is unknown, so the reducer re-reads the session at once instead of
    // waiting for a loop. The engine's empty answers come back as an empty reconciliation.
    store.receive(Action{actions::ActiveSessionReconciled{chat, {}, {}, std::nullopt}}, {}, effectTimeoutMs);
    EXPECT_EQ(engine.authorizedRequests().size(), 3);
}

TEST_F(EngineEvents, AReplyUnderWayStartsTheReReadLoopOnceAndItsCompletionReadsTheSessionAgain)
{
    const QString reply = QStringLiteral("msg_reply");
    const OCMessage underWay = chatMessage(reply, chat, QStringLiteral("assistant"), 1000);
    const OCMessage finished = chatMessage(reply, chat, QStringLiteral("assistant"), 1000, 2000);
    const auto transcriptJson = [&](std::optional<double> completed) {
        return QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("info"), infoJson(reply, chat, QStringLiteral("assistant"), 1000, completed)},
                                                    {QStringLiteral("parts"), QJsonArray{}}}})
            .toJson(QJsonDocument::Compact);
    };
    // Queued answers are served in order. The first transcript read finds the reply under way and
    // the second finds it complete; the statuses go busy, then idle.
    engine.answerJson("GET", "/session/ses_open/message", 200, transcriptJson(std::nullopt));
    engine.answerJson("GET", "/session/ses_open/message", 200, transcriptJson(2000));
    engine.answerJson("GET", "/question", 200, "[]");
    engine.answerJson("GET", "/session/status", 200, R"({"ses_open":{"type":"busy"}})");
    engine.answerJson("GET", "/session/status", 200, R"({"ses_open":{"type":"idle"}})");
    AppTestStore store(openChatWithEngine(), appReducer(harness), clock.clock());

    store.send(sseAction(messageUpdated(reply, chat, QStringLiteral("assistant"), 1000)), [&](State& s) {
        s.messages.append(underWay);
        s.startStreaming(harness.now);
    });
    // Starting to stream starts one effect, the re-read loop.
    EXPECT_EQ(store.runningEffects(), 1);
    clock.advance(1000);
    // Already working: a busy status starts no second loop, so the first read still comes 2 s after
    // the reply began.
    store.send(sseAction(statusEvent(chat, {{QStringLiteral("type"), QStringLiteral("busy")}})));
    clock.advance(999);
    EXPECT_EQ(clock.pendingSleeps(), 1); // still waiting for its first read
    clock.advance(1);
    // At 2000 ms the read fires its three requests.
    ASSERT_TRUE(engine.waitForRequests(3, effectTimeoutMs));
    // The engine still works on it: the loop goes on.
    store.receive(Action{actions::ActiveSessionReconciled{chat, {underWay}, {}, OCSessionStatus{QStringLiteral("busy")}}},
                  {}, effectTimeoutMs);
    // A busy answer keeps the loop going.
    EXPECT_EQ(store.runningEffects(), 1);

    // The reply completes: streaming ends and the session is read once at once; that answer settles
    // the loop.
    store.send(sseAction(messageUpdated(reply, chat, QStringLiteral("assistant"), 1000, 2000)), [&](State& s) {
        s.messages = State::Transcript{finished};
        s.stopStreaming();
    });
    // The completed reply triggers an immediate read, and its idle answer lets the loop end.
    store.receive(Action{actions::ActiveSessionReconciled{chat, {finished}, {}, OCSessionStatus{QStringLiteral("idle")}}},
                  {}, effectTimeoutMs);
    EXPECT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, effectTimeoutMs));
    clock.advance(10000);
    // Ten more seconds bring no further request. The total of 6 is two reads of three requests
    // each.
    EXPECT_EQ(engine.authorizedRequests().size(), 6);
}

TEST_F(EngineEvents, SessionStatusAndIdleMoveTheIndicatorAndTheBanner)
{
    const QDateTime earlier = harness.now.addSecs(-30);
    const OCMessage userPrompt = chatMessage(QStringLiteral("msg_u"), chat, QStringLiteral("user"), 1);
    const OCMessage finishedReply = chatMessage(QStringLiteral("msg_a"), chat, QStringLiteral("assistant"), 2, 3);
    const OCMessage optimistic = chatMessage(optimisticID(1), chat, QStringLiteral("user"), 4);
    const QJsonObject busy{{QStringLiteral("type"), QStringLiteral("busy")}};
    const QJsonObject idle{{QStringLiteral("type"), QStringLiteral("idle")}};
    // A retry status with attempt, message and next time; only its message is expected to reach
    // the banner.
    const QJsonObject retry{{QStringLiteral("type"), QStringLiteral("retry")}, {QStringLiteral("attempt"), 1},
                            {QStringLiteral("message"), QStringLiteral("Rate limited")}, {QStringLiteral("next"), 5}};
    const QJsonObject retryWithoutMessage{{QStringLiteral("type"), QStringLiteral("retry")}};

    struct Case {
        const char* name;
        SidecarEvent event;
        bool streamingBefore;
        std::vector<OCMessage> transcript;
        bool streamingAfter;
        std::optional<QDateTime> startedAfter;
        std::optional<QString> errorAfter;
    };
    // Every case starts with this banner. An expected oldError means the event left the banner
    // alone.
    const std::optional<QString> oldError = QStringLiteral("old");
    // An idle status or signal stops streaming only when no confirmed user prompt is left
    // unanswered; an optimistic prompt after a finished reply does not count. A busy status while
    // already working keeps the earlier start. Unknown statuses and other sessions' events change
    // nothing.
    const Case cases[] = {
        {"busy while idle", statusEvent(chat, busy), false, {}, true, harness.now, std::nullopt},
        {"busy while working keeps the start", statusEvent(chat, busy), true, {}, true, earlier, std::nullopt},
        {"retry shows its message", statusEvent(chat, retry), false, {}, true, harness.now, QStringLiteral("Rate limited")},
        {"retry without a message clears the banner", statusEvent(chat, retryWithoutMessage), false, {}, true, harness.now,
         std::nullopt},
        {"idle status after a finished reply", statusEvent(chat, idle), true, {finishedReply, optimistic}, false,
         std::nullopt, oldError},
        {"idle status while the prompt is unanswered", statusEvent(chat, idle), true, {finishedReply, userPrompt, optimistic},
         true, earlier, oldError},
        {"idle signal after a finished reply", withSession("session.idle", chat), true, {finishedReply}, false,
         std::nullopt, oldError},
        {"idle signal while the prompt is unanswered", withSession("session.idle", chat), true, {userPrompt}, true,
         earlier, oldError},
        {"an unknown status", statusEvent(chat, {{QStringLiteral("type"), QStringLiteral("compacting")}}), false, {},
         false, std::nullopt, oldError},
        {"busy of another session", statusEvent(otherChat, busy), false, {}, false, std::nullopt, oldError},
        {"idle of another session", withSession("session.idle", otherChat), true, {finishedReply}, true, earlier, oldError},
    };
    for (const Case& c : cases) {
        State state = openChat();
        state.messages = State::Transcript(c.transcript);
        state.lastError = oldError;
        // A working case starts 30 s before the harness's now, so tests can tell a kept start from
        // a fresh one.
        if (c.streamingBefore)
            state.startStreaming(earlier);
        const Fx effect = harness.reducer()(state, sseAction(c.event));
        EXPECT_EQ(state.isStreaming, c.streamingAfter) << c.name;
        EXPECT_EQ(state.streamingStartedAt, c.startedAfter) << c.name;
        EXPECT_EQ(state.lastError, c.errorAfter) << c.name;
        // The state has no engine descriptor, so no event here may start a re-read.
        EXPECT_TRUE(effect.isNone()) << c.name; // no engine: nothing to re-read
    }
}

TEST_F(EngineEvents, ASessionErrorEndsStreamingAndShowsItsMessageUnlessTheUserStoppedTheTurn)
{
    const QJsonObject engineError{{QStringLiteral("name"), QStringLiteral("APIError")},
                                  {QStringLiteral("data"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Bad request")}}}};
    // As the engine sends it after POST /session/<id>/abort.
    const QJsonObject abortError{{QStringLiteral("name"), QStringLiteral("MessageAbortedError")},
                                 {QStringLiteral("data"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Aborted")}}}};
    struct Case {
        const char* name;
        SidecarEvent event;
        AppLanguage language;
        bool streamingAfter;
        std::optional<QString> errorAfter;
    };
    // The engine's data.message becomes the banner. Without an error object a generic message
    // appears in the state's language. The abort error from the user's own Stop ends streaming
    // with no banner, and an error for another session leaves the open chat streaming.
    const Case cases[] = {
        {"the engine's message under data", withSession("session.error", chat, {{QStringLiteral("error"), engineError}}),
         AppLanguage::en, false, QStringLiteral("Bad request")},
        {"no error object, Russian", withSession("session.error", chat), AppLanguage::ru, false,
         QStringLiteral("Произошла ошибка")},
        {"no error object, English", withSession("session.error", chat), AppLanguage::en, false,
         QStringLiteral("An error occurred")},
        {"another session", withSession("session.error", otherChat, {{QStringLiteral("error"), engineError}}),
         AppLanguage::en, true, std::nullopt},
        // The user's own Stop ends the turn with this error: it is no failure, so no banner.
        {"an abort, Russian", withSession("session.error", chat, {{QStringLiteral("error"), abortError}}),
         AppLanguage::ru, false, std::nullopt},
        {"an abort, English", withSession("session.error", chat, {{QStringLiteral("error"), abortError}}),
         AppLanguage::en, false, std::nullopt},
    };
    for (const Case& c : cases) {
        State state = openChat();
        state.language = c.language;
        state.startStreaming(harness.now);
        harness.reducer()(state, sseAction(c.event));
        EXPECT_EQ(state.isStreaming, c.streamingAfter) << c.name;
        EXPECT_EQ(state.lastError, c.errorAfter) << c.name;
    }
}

TEST_F(EngineEvents, PermissionPromptsOfEveryChatQueueOnceWithTheirFolderUntilAnswered)
{
    State state = openChat();
    const Reducer reducer = harness.reducer();
    const QString elsewhere = QStringLiteral("/srv/elsewhere");
    // The same request asked twice is queued once.
    reducer(state, sseAction(engineEvent(QStringLiteral("permission.asked"), permissionJson(QStringLiteral("per_b"), chat))));
    reducer(state, sseAction(engineEvent(QStringLiteral("permission.asked"), permissionJson(QStringLiteral("per_b"), chat))));
    // Asked in a chat that is not open, of another folder: kept all the same, with its folder.
    reducer(state, sseAction(engineEvent(QStringLiteral("permission.asked"),
                                         permissionJson(QStringLiteral("per_a"), otherChat), elsewhere)));
    EXPECT_EQ(state.pendingPrompts,
              (State::PendingPromptsBySession{{chat, {folder, {permission(QStringLiteral("per_b"), chat)}, {}}},
                                              {otherChat, {elsewhere, {permission(QStringLiteral("per_a"), otherChat)}, {}}}}));
    EXPECT_EQ(state.askedPermissions, (State::AskedPermissions{{QStringLiteral("per_a"), {otherChat, elsewhere}},
                                                               {QStringLiteral("per_b"), {chat, folder}}}));
    // Requests are kept for every chat, but pendingPermissions lists only those of the open chat.
    EXPECT_EQ(state.pendingPermissions(), QList<OCPermissionRequest>{permission(QStringLiteral("per_b"), chat)});

    // Answered anywhere, whatever chat is open.
    state.selection.reset();
    reducer(state, sseAction(engineEvent(QStringLiteral("permission.replied"),
                                         {{QStringLiteral("sessionID"), chat},
                                          {QStringLiteral("requestID"), QStringLiteral("per_b")},
                                          {QStringLiteral("reply"), QStringLiteral("once")}})));
    EXPECT_EQ(state.pendingPrompts.keys(), QList<QString>{otherChat});
    EXPECT_EQ(state.askedPermissions.keys(), QList<QString>{QStringLiteral("per_a")});
    // The reply must remove the request from both maps together, which invariantViolations checks.
    EXPECT_TRUE(state.invariantViolations().isEmpty()) << state.invariantViolations().join(u'\n').toStdString();
}

TEST_F(EngineEvents, AnsweredAndDismissedQuestionsLeaveTheListWhateverChatIsOpen)
{
    // A reply and a rejection both remove only que_2, with no chat open at all.
    for (const char* type : {"question.replied", "question.rejected"}) {
        State state;
        state.pendingPrompts = {{chat, {folder, {}, {question(QStringLiteral("que_1"), chat)}}},
                                {otherChat, {folder, {}, {question(QStringLiteral("que_2"), otherChat)}}}};
        harness.reducer()(state, sseAction(engineEvent(QLatin1String(type), {{QStringLiteral("sessionID"), otherChat},
                                                                             {QStringLiteral("requestID"), QStringLiteral("que_2")}})));
        EXPECT_EQ(state.pendingPrompts,
                  (State::PendingPromptsBySession{{chat, {folder, {}, {question(QStringLiteral("que_1"), chat)}}}}))
            << type;
    }
}

TEST_F(EngineEvents, WithNoChatOpenChatEventsChangeNothing)
{
    // An engine descriptor is set but nothing is selected, so these chat events have nothing to
    // act on: the state stays equal and no effect starts.
    State start;
    start.workspacePath = folder;
    start.runtimeDescriptor = engine.descriptor();
    const SidecarEvent events[] = {
        messageUpdated(QStringLiteral("m"), chat, QStringLiteral("assistant"), 1),
        statusEvent(chat, {{QStringLiteral("type"), QStringLiteral("busy")}}),
    };
    for (const SidecarEvent& event : events) {
        State state = start;
        const Fx effect = harness.reducer()(state, sseAction(event));
        EXPECT_EQ(state, start) << event.type.toStdString();
        EXPECT_TRUE(effect.isNone()) << event.type.toStdString();
    }
}

TEST_F(EngineEvents, SessionEventsOfTheProjectFolderReListItsChats)
{
    // One answer serves both list loads below.
    const QByteArray listed = R"([{"id":"ses_open","title":"Open","time":{"created":5}}])";
    engine.answerJson("GET", "/session", 200, listed);
    AppTestStore store(openChatWithEngine(), appReducer(harness), clock.clock());

    // Another project's session starts nothing.
    const QString otherFolder = QDir(root.path()).filePath(QStringLiteral("elsewhere"));
    // The event names a different folder, so the chats are not listed again.
    store.send(sseAction(engineEvent(QStringLiteral("session.created"), {{QStringLiteral("sessionID"), QStringLiteral("ses_x")}},
                                     otherFolder)));
    EXPECT_EQ(store.runningEffects(), 0);

    store.setExhaustive(false); // the list itself is the session list's business
    store.send(sseAction(engineEvent(QStringLiteral("session.updated"), {{QStringLiteral("sessionID"), chat}}, folder)));
    OCSession open;
    open.id = chat;
    open.title = QStringLiteral("Open");
    open.time = OCTime{5, std::nullopt};
    store.receive(Action{actions::SessionsLoaded{{open}, folder}}, {}, effectTimeoutMs);
    // session.created carries no folder here and still lists the project folder's chats again.
    store.send(sseAction(engineEvent(QStringLiteral("session.created"), {{QStringLiteral("sessionID"), chat}})));
    store.receive(Action{actions::SessionsLoaded{{open}, folder}}, {}, effectTimeoutMs);

    const auto requests = engine.authorizedRequests();
    ASSERT_EQ(requests.size(), 2);
    for (const auto& request : requests) {
        // Each list request asks for at most 20 chats of the project folder; the directory value
        // is compared after decoding.
        EXPECT_EQ(request.query().queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
        EXPECT_EQ(request.query().queryItemValue(QStringLiteral("directory"), QUrl::FullyDecoded), folder);
    }
}

TEST_F(EngineEvents, SubAgentSessionsAreNotListedAsChats)
{
    // The engine's list as recorded: the chats of the run and the sub-agent session one of them started.
    engine.answerJson("GET", "/session", 200, engineFixture("sessions.json"));
    AppTestStore store(openChatWithEngine(), appReducer(harness), clock.clock());
    store.setExhaustive(false);

    // The id names a session of the recorded list; the event triggers a list load whose result is
    // captured below.
    store.send(sseAction(engineEvent(QStringLiteral("session.created"),
                                     {{QStringLiteral("sessionID"), QStringLiteral("ses_d8f38ef43ffepFWb2ZKy9M4a4f")}})));
    std::vector<OCSession> listed;
    store.receiveMatching(
        [&](const Action& action) {
            const auto* loaded = AppFeature::get_if<actions::SessionsLoaded>(&action);
            if (loaded)
                listed = loaded->sessions;
            return loaded != nullptr;
        },
        QStringLiteral("sessionsLoaded"), {}, effectTimeoutMs);

    const auto recorded = json::decode<std::vector<OCSession>>(engineFixture("sessions.json"));
    // The fixture must really contain a child session, or the checks below would prove nothing.
    ASSERT_TRUE(std::any_of(recorded.begin(), recorded.end(), [](const OCSession& s) { return s.parentID.has_value(); }));
    EXPECT_FALSE(listed.empty());
    for (const OCSession& session : listed)
        EXPECT_FALSE(session.parentID) << session.id.toStdString();
    // Exactly the recorded sessions without a parent are listed.
    EXPECT_EQ(listed.size(), std::size_t(std::count_if(recorded.begin(), recorded.end(),
                                                       [](const OCSession& s) { return !s.parentID; })));
}

TEST_F(EngineEvents, AQuestionOfAnyChatReadsTheFoldersPendingListsAgain)
{
    engine.answerJson("GET", "/question", 200,
                      R"([{"id":"que_1","sessionID":"ses_open","questions":[]},{"id":"que_2","sessionID":"ses_other","questions":[]}])");
    engine.answerJson("GET", "/permission", 200, "[]");
    State start = openChatWithEngine();
    start.startStreaming(harness.now);
    AppTestStore store(start, appReducer(harness), clock.clock());

    // Asked in the chat that is not open; the open chat's question comes with the folder's list.
    store.send(sseAction(withSession("question.asked", otherChat)));
    store.receive(Action{actions::PendingPromptsLoaded{
                      folder, {}, {question(QStringLiteral("que_1"), chat), question(QStringLiteral("que_2"), otherChat)}, {}}},
                  [&](State& s) {
                      // The questions are grouped by session under the folder. The open chat now
                      // has a pending question, so streaming stops while it waits for the user.
                      s.pendingPrompts = {{chat, {folder, {}, {question(QStringLiteral("que_1"), chat)}}},
                                          {otherChat, {folder, {}, {question(QStringLiteral("que_2"), otherChat)}}}};
                      s.stopStreaming(); // the open chat waits for the user
                  },
                  effectTimeoutMs);
    const auto requests = engine.authorizedRequests();
    ASSERT_EQ(requests.size(), 2);
    for (const auto& request : requests)
        EXPECT_EQ(QUrl::fromPercentEncoding(request.header(SidecarAPI::directoryHeader)), folder);
}

TEST_F(EngineEvents, WhileTheRelayPollsPromptsAndMessageEventsOfAnySessionAreForwarded)
{
    State state; // no chat open: forwarding does not depend on it
    state.relayPollingActive = true;
    // The reducer runs on a copy each time, so every call starts from the same state. A forwarded
    // event comes back as a single SendAction assumed to hold a RelayPushResult; any other effect
    // counts as not forwarded.
    const auto forwarded = [&](const SidecarEvent& event) -> std::optional<std::pair<QString, QJsonObject>> {
        State copy = state;
        const Fx effect = harness.reducer()(copy, sseAction(event));
        const auto* sent = std::get_if<Fx::SendAction>(&effect.node());
        if (!sent)
            return std::nullopt;
        const auto& push = AppFeature::get<actions::RelayPushResult>(sent->action);
        return std::pair{push.sessionID, QJsonDocument::fromJson(push.itemJSON.toUtf8()).object()};
    };

    const auto deltaItem = forwarded(delta(otherChat, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("Hi")));
    ASSERT_TRUE(deltaItem);
    EXPECT_EQ(deltaItem->first, otherChat);
    // A delta travels as an "event" item whose event keeps the type and every property flat.
    EXPECT_EQ(deltaItem->second,
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("event"), QJsonObject{{QStringLiteral("type"), QStringLiteral("message.part.delta")},
                                                                 {QStringLiteral("sessionID"), otherChat},
                                                                 {QStringLiteral("messageID"), QStringLiteral("m")},
                                                                 {QStringLiteral("partID"), QStringLiteral("p")},
                                                                 {QStringLiteral("field"), QStringLiteral("text")},
                                                                 {QStringLiteral("delta"), QStringLiteral("Hi")}}}}));

    const auto permissionItem =
        forwarded(engineEvent(QStringLiteral("permission.asked"), permissionJson(QStringLiteral("per_1"), otherChat)));
    ASSERT_TRUE(permissionItem);
    EXPECT_EQ(permissionItem->first, otherChat);
    // A permission request travels as a "permission" item holding the request as the engine sent
    // it.
    EXPECT_EQ(permissionItem->second,
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("permission")},
                           {QStringLiteral("request"), permissionJson(QStringLiteral("per_1"), otherChat)}}));

    // A session.idle signal is not forwarded, and nothing at all is forwarded once relay polling
    // is off.
    EXPECT_FALSE(forwarded(withSession("session.idle", otherChat)));
    state.relayPollingActive = false;
    EXPECT_FALSE(forwarded(delta(otherChat, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("Hi"))));
}

} // namespace app_feature_engine_events_tests
