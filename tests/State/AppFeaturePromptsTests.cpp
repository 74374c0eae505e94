/*
 * Checks how permission requests and questions asked by the engine are held and answered. Prompts
 * are kept per session in pendingPrompts, together with their folder, and askedPermissions maps
 * each permission id to its session and folder. Answers remove the prompt at once and go to a test
 * engine server, with the folder in a directory header. The engine's pending lists are read again
 * on reconnection, on selection and after a failed reply, and they are forgotten when a different
 * engine starts. The fixture makes a canonical project folder and builds a state with an open chat
 * in it, with or without an engine.
 */
#include "AppFeatureTestSupport.h"

#include "State/AppFeature+Prompts.h"

#include "Async/Clock.h"
#include "Models/EngineFixtures.h"
#include "Sidecar/SidecarAPI.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include <gtest/gtest.h>

namespace app_feature_prompts_tests {

using namespace AppFeature;

namespace {

const QString chat = QStringLiteral("ses_open");
const QString otherChat = QStringLiteral("ses_other");
// Upper bound, in milliseconds, for an effect's action to arrive.
constexpr int effectTimeoutMs = 20000;

// Built with the same fields as permissionAsked and permissionListJson, so the request parsed from
// the event or the list compares equal to it.
OCPermissionRequest permission(const QString& id, const QString& sessionID)
{
    return OCPermissionRequest{id, sessionID, QStringLiteral("bash"), {QStringLiteral("ls")},
                               {{QStringLiteral("command"), QStringLiteral("ls")}}};
}

SidecarEvent permissionAsked(const QString& id, const QString& sessionID)
{
    return engineEvent(QStringLiteral("permission.asked"),
                       {{QStringLiteral("id"), id},
                        {QStringLiteral("sessionID"), sessionID},
                        {QStringLiteral("permission"), QStringLiteral("bash")},
                        {QStringLiteral("patterns"), QJsonArray{QStringLiteral("ls")}},
                        {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("command"), QStringLiteral("ls")}}}});
}

OCQuestionRequest question(const QString& id, const QString& sessionID)
{
    return OCQuestionRequest{id, sessionID, {}};
}

// The engine's GET /permission answer, holding this one request.
QByteArray permissionListJson(const QString& id, const QString& sessionID)
{
    return QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), id},
                                                {QStringLiteral("sessionID"), sessionID},
                                                {QStringLiteral("permission"), QStringLiteral("bash")},
                                                {QStringLiteral("patterns"), QJsonArray{QStringLiteral("ls")}},
                                                {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("command"), QStringLiteral("ls")}}}}})
        .toJson(QJsonDocument::Compact);
}

// The folder travels percent-encoded in a header; it is decoded here to compare with the plain
// path.
QString directoryOf(const TestHttpServer::Request& request)
{
    return QUrl::fromPercentEncoding(request.header(SidecarAPI::directoryHeader));
}

QJsonObject bodyOf(const TestHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class Prompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QString path = QDir(root.path()).filePath(QStringLiteral("project"));
        ASSERT_TRUE(QDir().mkpath(path));
        // The folder is canonicalized the way the reducer would canonicalize it, so it matches the
        // prompts' recorded folder.
        folder = *State::canonicalLocalProjectPath(path);
    }

    // Without an engine descriptor, answers cannot be sent, which the no-engine test relies on.
    State openChat(bool withEngine = true) const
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

TEST_F(Prompts, ThePermissionModeIsSavedAtOnceAndEveryPromptStillWaitsForAnAnswer)
{
    AppTestStore store(openChat(false), appReducer(harness), clock.clock());
    // No state change is expected, so the starting mode already equals autopilot, yet the choice
    // is still written to preferences right away.
    store.send(actions::SetPermissionMode{PermissionMode::autopilot}, {});
    EXPECT_EQ(harness.reducer().appPreferencesStore.loadPermissionMode(), QStringLiteral("autopilot"));
    store.send(actions::SetPermissionMode{PermissionMode::manual}, [](State& s) { s.permissionMode = PermissionMode::manual; });
    EXPECT_EQ(harness.reducer().appPreferencesStore.loadPermissionMode(), QStringLiteral("manual"));

    store.send(actions::SetPermissionMode{PermissionMode::autopilot}, [](State& s) { s.permissionMode = PermissionMode::autopilot; });
    // Even in autopilot, an asked permission is only recorded: it is added to the open chat's
    // prompts and to askedPermissions, and no reply is sent.
    store.send(sseAction(permissionAsked(QStringLiteral("per_1"), chat)), [&](State& s) {
        s.pendingPrompts = {{chat, {folder, {permission(QStringLiteral("per_1"), chat)}, {}}}};
        s.askedPermissions = {{QStringLiteral("per_1"), {chat, folder}}};
    });
}

TEST_F(Prompts, APermissionAskedThenApprovedSendsTheReplyAndClearsThePrompt)
{
    engine.answerJson("POST", "/permission/per_1/reply", 200, "true");
    AppTestStore store(openChat(), appReducer(harness), clock.clock());

    store.send(sseAction(permissionAsked(QStringLiteral("per_1"), chat)), [&](State& s) {
        s.pendingPrompts = {{chat, {folder, {permission(QStringLiteral("per_1"), chat)}, {}}}};
        s.askedPermissions = {{QStringLiteral("per_1"), {chat, folder}}};
    });
    // Gone at once, before the engine confirms.
    store.send(actions::ApprovePermission{QStringLiteral("per_1"), OCPermissionReply::once},
               [](State& s) { s.pendingPrompts.clear(); });
    store.receive(Action{actions::PermissionReplied{QStringLiteral("per_1")}},
                  [](State& s) { s.askedPermissions.clear(); }, effectTimeoutMs);

    // Exactly one call reached the engine: a POST to this permission's reply with reply "once",
    // sent in the open folder.
    ASSERT_EQ(engine.authorizedRequests().size(), 1);
    const auto request = engine.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/permission/per_1/reply");
    EXPECT_EQ(bodyOf(request), (QJsonObject{{QStringLiteral("reply"), QStringLiteral("once")}}));
    EXPECT_EQ(directoryOf(request), folder);
}

// An id with no pending prompt changes no state. The reply is still sent, in the workspace folder,
// with reply "reject".
TEST_F(Prompts, AnApprovalForAnIdNotPendingStillGoesToTheEngineInTheCurrentFolder)
{
    engine.answerJson("POST", "/permission/per_gone/reply", 200, "true");
    State start = openChat();
    start.pendingPrompts = {{chat, {folder, {permission(QStringLiteral("per_1"), chat)}, {}}}};
    AppTestStore store(start, appReducer(harness), clock.clock());

    store.send(actions::ApprovePermission{QStringLiteral("per_gone"), OCPermissionReply::reject});
    store.receive(Action{actions::PermissionReplied{QStringLiteral("per_gone")}}, {}, effectTimeoutMs);
    EXPECT_EQ(bodyOf(engine.lastRequest()), (QJsonObject{{QStringLiteral("reply"), QStringLiteral("reject")}}));
    EXPECT_EQ(directoryOf(engine.lastRequest()), folder);
}

// A 500 on the reply produces no action: the prompt stays removed and one log line is written.
TEST_F(Prompts, ARefusedPermissionReplyIsOnlyLoggedAndThePromptStaysGone)
{
    CapturedLog log;
    engine.answerJson("POST", "/permission/per_1/reply", 500, R"({"error":"boom"})");
    State start = openChat();
    start.pendingPrompts = {{chat, {folder, {permission(QStringLiteral("per_1"), chat)}, {}}}};
    AppTestStore store(start, appReducer(harness), clock.clock());

    store.send(actions::ApprovePermission{QStringLiteral("per_1"), OCPermissionReply::always},
               [](State& s) { s.pendingPrompts.clear(); });
    // Waits until the reply's effect has finished before counting requests and log lines.
    EXPECT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, effectTimeoutMs));
    EXPECT_EQ(engine.authorizedRequests().size(), 1);
    EXPECT_EQ(log.startingWith(QStringLiteral("[QueltCode] permission reply failed: ")).size(), 1);
}

// A failed question reply leaves the engine waiting: the open chat stops working (so Send is taken
// again) and the question comes back from the engine's list. Another chat's failed reply leaves
// the open chat's work alone.
TEST_F(Prompts, AFailedQuestionReplyEndsTheWorkAndTheQuestionComesBack)
{
    // asking is the session that owns the question. workingAfter is whether the open chat is still
    // working at the end.
    struct Case {
        const char* name;
        QString asking;
        bool workingAfter;
    };
    const Case cases[] = {{"the open chat's question", chat, false}, {"another chat's question", otherChat, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngineServer server;
        // The reply fails, and the engine's lists still show the question. That is what brings it
        // back after the reload.
        server.answerJson("POST", "/question/que_1/reply", 500, R"({"error":"boom"})");
        server.answerJson("GET", "/permission", 200, "[]");
        server.answerJson("GET", "/question", 200,
                          QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("que_1")},
                                                               {QStringLiteral("sessionID"), c.asking},
                                                               {QStringLiteral("questions"), QJsonArray{}}}})
                              .toJson(QJsonDocument::Compact));
        State start = openChat();
        start.runtimeDescriptor = server.descriptor();
        if (c.asking != chat)
            start.startStreaming(harness.now); // the open chat is at work on something else
        start.pendingPrompts = {{c.asking, {folder, {}, {question(QStringLiteral("que_1"), c.asking)}}}};
        AppTestStore store(start, appReducer(harness), clock.clock());

        // Answering the open chat's own question puts it to work; another chat's question leaves
        // the indicator alone.
        store.send(actions::AnswerQuestion{QStringLiteral("que_1"), {{QStringLiteral("Green")}}}, [&](State& s) {
            s.pendingPrompts.clear();
            if (c.asking == chat)
                s.startStreaming(harness.now);
        });
        // The failure stops the work only when the failed question belonged to the open chat.
        store.receive<actions::QuestionReplyFailed>(
            [&](State& s) {
                if (!c.workingAfter)
                    s.stopStreaming();
            },
            effectTimeoutMs);
        // After the failure the lists are read again, and the question returns under its own
        // session.
        store.receive(Action{actions::PendingPromptsLoaded{folder, {}, {question(QStringLiteral("que_1"), c.asking)}, {}}},
                      [&](State& s) {
                          s.pendingPrompts = {{c.asking, {folder, {}, {question(QStringLiteral("que_1"), c.asking)}}}};
                      },
                      effectTimeoutMs);
        EXPECT_EQ(store.state().isStreaming, c.workingAfter);
    }
}

// Called directly on the reducer without an engine. Each answer returns no effect and only removes
// its prompt: per_1 and que_1 go, per_2 stays.
TEST_F(Prompts, WithoutAnEngineAnAnswerOnlyRemovesThePrompt)
{
    State state = openChat(false);
    state.pendingPrompts = {{chat,
                             {folder,
                              {permission(QStringLiteral("per_1"), chat), permission(QStringLiteral("per_2"), chat)},
                              {question(QStringLiteral("que_1"), chat)}}}};
    const Reducer reducer = harness.reducer();

    EXPECT_TRUE(reducer(state, actions::ApprovePermission{QStringLiteral("per_1"), OCPermissionReply::once}).isNone());
    EXPECT_TRUE(reducer(state, actions::AnswerQuestion{QStringLiteral("que_1"), {}}).isNone());
    EXPECT_EQ(state.pendingPermissions(), QList<OCPermissionRequest>{permission(QStringLiteral("per_2"), chat)});
    EXPECT_TRUE(state.pendingQuestions().isEmpty());
    EXPECT_FALSE(state.isStreaming); // nothing was sent, so nothing works
}

// Answering the open chat's question resets the last error and starts the indicator. After
// QuestionAnswered, a PromptSent follows, as after a typed prompt.
TEST_F(Prompts, AnsweringAQuestionOfTheOpenChatPutsItBackToWorkAndReadsItAsAfterAPrompt)
{
    engine.answerJson("POST", "/question/que_1/reply", 200, "true");
    State start = openChat();
    start.pendingPrompts = {{chat, {folder, {}, {question(QStringLiteral("que_1"), chat)}}}};
    start.lastError = QStringLiteral("old");
    AppTestStore store(start, appReducer(harness), clock.clock());
    store.skipInFlightEffects(); // the re-reads that follow a prompt are not under test here

    const actions::QuestionAnswers answers{{QStringLiteral("Green")}, {QStringLiteral("Emoji"), QStringLiteral("Bold")}};
    store.send(actions::AnswerQuestion{QStringLiteral("que_1"), answers}, [&](State& s) {
        s.pendingPrompts.clear();
        s.isStreaming = true;
        s.streamingStartedAt = harness.now;
        s.lastError.reset();
    });
    store.receive(Action{actions::QuestionAnswered{QStringLiteral("que_1")}}, {}, effectTimeoutMs);
    store.receive(Action{actions::PromptSent{chat, folder}}, {}, effectTimeoutMs);

    // The reply is the first call to reach the engine.
    const auto request = engine.authorizedRequests().first();
    EXPECT_EQ(request.path, "/question/que_1/reply");
    // The answers are sent as an array with one array of chosen labels per question, in order.
    EXPECT_EQ(bodyOf(request),
              (QJsonObject{{QStringLiteral("answers"),
                            QJsonArray{QJsonArray{QStringLiteral("Green")}, QJsonArray{QStringLiteral("Emoji"), QStringLiteral("Bold")}}}}));
    EXPECT_EQ(directoryOf(request), folder);
}

// Another session's question clears its prompt without starting the open chat's indicator. Its
// PromptSent names that other session.
TEST_F(Prompts, AnsweringAnotherSessionsQuestionOrAStaleOneLeavesTheIndicatorAlone)
{
    engine.answerJson("POST", "/question/que_other/reply", 200, "true");
    engine.answerJson("POST", "/question/que_stale/reply", 200, "true");
    State start = openChat();
    start.pendingPrompts = {{otherChat, {folder, {}, {question(QStringLiteral("que_other"), otherChat)}}}};
    AppTestStore store(start, appReducer(harness), clock.clock());
    store.skipInFlightEffects();

    store.send(actions::AnswerQuestion{QStringLiteral("que_other"), {{QStringLiteral("Yes")}}},
               [](State& s) { s.pendingPrompts.clear(); });
    store.receive(Action{actions::QuestionAnswered{QStringLiteral("que_other")}}, {}, effectTimeoutMs);
    store.receive(Action{actions::PromptSent{otherChat, folder}}, {}, effectTimeoutMs);

    // A second answer to a prompt no longer pending: sent again in the current folder, and only
    // confirmed, since no session is known for it.
    store.send(actions::AnswerQuestion{QStringLiteral("que_stale"), {{QStringLiteral("Yes")}}});
    store.receive(Action{actions::QuestionAnswered{QStringLiteral("que_stale")}}, {}, effectTimeoutMs);
    // A stale answer yields QuestionAnswered alone, with no PromptSent.
    EXPECT_EQ(store.pendingReceived(), 0u); // the answer's effect would have sent promptSent with it
    EXPECT_EQ(directoryOf(engine.lastRequest()), folder);
}

TEST_F(Prompts, ALoadedListKeepsEveryChatsPromptsAndAWaitingQuestionStopsTheOpenChatsWork)
{
    // True only for an effect that cancels the reconciliation polling loop.
    const auto isPollingCancel = [](const Fx& effect) {
        const auto* cancel = std::get_if<Fx::Cancel>(&effect.node());
        return cancel && cancel->id == CancelID(ReconciliationCancelID::polling);
    };
    struct Case {
        const char* name;
        bool chatOpen;
        std::vector<OCQuestionRequest> loaded;
        bool streaming;
        bool cancelsLoop;
    };
    const Case cases[] = {
        {"no chat open", false, {question(QStringLiteral("q1"), chat)}, true, false},
        {"questions of other chats only", true, {question(QStringLiteral("q2"), otherChat)}, true, false},
        {"a question of the open chat", true,
         {question(QStringLiteral("q2"), otherChat), question(QStringLiteral("q1"), chat)}, false, true},
    };
    const QString far = QStringLiteral("ses_far");
    const PendingPrompts farPrompts{QStringLiteral("/srv/far"), {permission(QStringLiteral("per_far"), far)}, {}};
    for (const Case& c : cases) {
        State state = openChat();
        if (!c.chatOpen)
            state.selection.reset();
        state.startStreaming(harness.now);
        // Held before the read: a question the engine no longer lists, and a prompt of another folder.
        state.pendingPrompts = {{chat, {folder, {}, {question(QStringLiteral("q_old"), chat)}}}, {far, farPrompts}};
        // Applied directly to the reducer, so the returned effect can be inspected.
        const Fx effect =
            harness.reducer()(state, actions::PendingPromptsLoaded{folder, {}, c.loaded, {QStringLiteral("q_old")}});
        // Expected after the read: q_old is gone, the other folder's prompt is kept, and each
        // loaded question sits under its own session with this folder.
        State::PendingPromptsBySession expected{{far, farPrompts}};
        for (const OCQuestionRequest& q : c.loaded)
            expected.insert(q.sessionID, PendingPrompts{folder, {}, {q}});
        EXPECT_EQ(state.pendingPrompts, expected) << c.name;
        // Work stops only when a loaded question belongs to the open chat. In that case the effect
        // is the polling cancel; otherwise there is no effect.
        EXPECT_EQ(state.isStreaming, c.streaming) << c.name;
        EXPECT_EQ(state.streamingStartedAt.has_value(), c.streaming) << c.name;
        EXPECT_EQ(isPollingCancel(effect), c.cancelsLoop) << c.name;
        EXPECT_EQ(effect.isNone(), !c.cancelsLoop) << c.name;
    }
}

// A prompt is never lost by moving between chats: asked in the open chat A, or in chat B while A
// is open, it shows whenever its chat is open; every selection reads the engine's lists again.
TEST_F(Prompts, APromptWaitsForItsChatWhicheverChatIsOpenInBetween)
{
    struct Case {
        const char* name;
        QString asking;
        // Each selection is checked for what it shows, and for the read it starts.
        std::vector<QString> selections; // after the permission is asked, in order
    };
    const Case cases[] = {
        {"asked in A, then B and A are selected", chat, {otherChat, chat}},
        {"asked in B while A is open, then B is selected", otherChat, {otherChat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngineServer server;
        // The engine lists per_1 under the asking session, so each re-read confirms the prompt is
        // still held there.
        server.answerJson("GET", "/permission", 200, permissionListJson(QStringLiteral("per_1"), c.asking));
        server.answerJson("GET", "/question", 200, "[]");
        server.answerJson("GET", "/session/" + chat.toUtf8() + "/message", 200, "[]");
        server.answerJson("GET", "/session/" + otherChat.toUtf8() + "/message", 200, "[]");
        State start = openChat();
        start.runtimeDescriptor = server.descriptor();
        start.sessions = {chatSession(chat, 2, folder), chatSession(otherChat, 1, folder)};
        AppTestStore store(start, appReducer(harness), clock.clock());
        store.setExhaustive(false);
        store.skipInFlightEffects();

        store.send(sseAction(permissionAsked(QStringLiteral("per_1"), c.asking)));
        for (const QString& id : c.selections) {
            store.send(actions::SelectChat{id});
            // pendingPermissions shows only the selected chat's prompts: empty unless the asking
            // chat is the one selected.
            EXPECT_EQ(store.state().pendingPermissions().isEmpty(), id != c.asking) << id.toStdString();
            // Every selection triggers a read of the pending lists.
            store.receive<actions::PendingPromptsLoaded>({}, effectTimeoutMs);
        }
        EXPECT_EQ(store.state().pendingPermissions(), QList<OCPermissionRequest>{permission(QStringLiteral("per_1"), c.asking)});
        EXPECT_EQ(store.state().pendingPrompts.keys(), QList<QString>{c.asking});
        const auto requests = server.authorizedRequests();
        // The permission list was read once per selection, neither more nor less.
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/permission"; }),
                  qsizetype(c.selections.size()));
    }
}

// The engine's pending lists are read again after every connection of the event stream: what was
// asked while the app was not listening appears, what was answered meanwhile goes, and prompts of
// other folders stay.
TEST_F(Prompts, AfterAReconnectionTheEnginesPendingListsAreReadAgain)
{
    engine.answerJson("GET", "/permission", 200, engineFixture("permissions-pending.json"));
    engine.answerJson("GET", "/question", 200, engineFixture("questions-pending.json"));
    const auto permissions =
        SidecarAPI::parsePermissionList(QJsonDocument::fromJson(engineFixture("permissions-pending.json")).array());
    const auto questions =
        SidecarAPI::parseQuestionList(QJsonDocument::fromJson(engineFixture("questions-pending.json")).array());
    ASSERT_EQ(permissions.size(), 1u);
    ASSERT_EQ(questions.size(), 1u);
    // The session the fixture's pending requests belong to, under which they are expected to be
    // filed.
    const QString waiting = permissions.front().sessionID;
    const QString far = QStringLiteral("ses_far");
    const PendingPrompts farPrompts{QStringLiteral("/srv/far"), {permission(QStringLiteral("per_far"), far)}, {}};

    State start = openChat();
    start.selection.reset();
    // per_answered stands for a prompt answered meanwhile, which the read must drop. The other
    // folder's prompt must survive the read.
    start.pendingPrompts = {{chat, {folder, {permission(QStringLiteral("per_answered"), chat)}, {}}}, {far, farPrompts}};
    start.askedPermissions = {{QStringLiteral("per_answered"), {chat, folder}},
                              {QStringLiteral("per_far"), {far, QStringLiteral("/srv/far")}}};
    AppTestStore store(start, appReducer(harness), clock.clock());

    // With no chat selected, the reconnection reads only the current folder.
    store.send(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    store.receive(Action{actions::PendingPromptsLoaded{folder, permissions, questions, {QStringLiteral("per_answered")}}},
                  [&](State& s) {
                      // per_answered is replaced by the fixture's prompts, while per_far stays in
                      // both maps.
                      s.pendingPrompts = {{waiting, {folder, {permissions.front()}, {questions.front()}}}, {far, farPrompts}};
                      s.askedPermissions = {{permissions.front().id, {waiting, folder}},
                                            {QStringLiteral("per_far"), {far, QStringLiteral("/srv/far")}}};
                  },
                  effectTimeoutMs);
    for (const auto& request : engine.authorizedRequests())
        EXPECT_EQ(directoryOf(request), folder);
}

// A new engine process knows nothing of what an earlier one asked; the same engine handed back
// again still waits on its prompts.
TEST_F(Prompts, AnEngineRestartForgetsEveryAskedRequest)
{
    // A descriptor from another server stands for a new engine process, which clears every prompt
    // and asked id. The same engine's descriptor changes nothing.
    TestEngineServer restarted;
    for (const bool sameEngine : {false, true}) {
        State state = openChat();
        state.pendingPrompts = {{chat, {folder, {permission(QStringLiteral("per_1"), chat)}, {}}}};
        state.askedPermissions = {{QStringLiteral("per_1"), {chat, folder}}};
        const State before = state;
        harness.reducer()(state, actions::SidecarStarted{sameEngine ? engine.descriptor() : restarted.descriptor()});
        EXPECT_EQ(state.pendingPrompts == before.pendingPrompts, sameEngine) << sameEngine;
        EXPECT_EQ(state.askedPermissions == before.askedPermissions, sameEngine) << sameEngine;
        EXPECT_EQ(state.pendingPrompts.isEmpty() && state.askedPermissions.isEmpty(), !sameEngine) << sameEngine;
    }
}

// The open chat may belong to another folder than the current one: its folder's lists are read too.
TEST_F(Prompts, AfterAReconnectionTheOpenChatsOwnFolderIsReadToo)
{
    engine.answerJson("GET", "/permission", 200, "[]");
    engine.answerJson("GET", "/question", 200, "[]");
    QTemporaryDir elsewhere;
    const QString far = QDir(elsewhere.path()).canonicalPath();
    State start = openChat();
    // The open chat's session lives in another folder. The reconnection then reads two folders,
    // and each read gives one PendingPromptsLoaded.
    start.sessions = {chatSession(chat, 1, far)};
    AppTestStore store(start, appReducer(harness), clock.clock());
    store.setExhaustive(false);

    store.send(actions::SseConnected{});
    store.receive<actions::PendingPromptsLoaded>({}, effectTimeoutMs);
    store.receive<actions::PendingPromptsLoaded>({}, effectTimeoutMs);
    QStringList read;
    for (const auto& request : engine.authorizedRequests())
        if (request.path == "/permission")
            read << directoryOf(request);
    // Both lists are sorted, since the two reads may finish in either order.
    read.sort();
    QStringList expected{folder, far};
    expected.sort();
    EXPECT_EQ(read, expected);
    // The effects still running are skipped when the test ends, so they do not fail it.
    store.skipInFlightEffects();
}

} // namespace app_feature_prompts_tests
