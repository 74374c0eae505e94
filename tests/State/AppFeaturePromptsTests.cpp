#include "AppFeatureTestSupport.h"

#include "State/AppFeature+Prompts.h"

#include "Async/Clock.h"
#include "Sidecar/SidecarAPI.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace AppFeature;

namespace {

const QString chat = QStringLiteral("ses_open");
const QString otherChat = QStringLiteral("ses_other");
constexpr int effectTimeoutMs = 20000;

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
        folder = *State::canonicalLocalProjectPath(path);
    }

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
    store.send(actions::SetPermissionMode{PermissionMode::autopilot}, {});
    EXPECT_EQ(harness.reducer().appPreferencesStore.loadPermissionMode(), QStringLiteral("autopilot"));
    store.send(actions::SetPermissionMode{PermissionMode::manual}, [](State& s) { s.permissionMode = PermissionMode::manual; });
    EXPECT_EQ(harness.reducer().appPreferencesStore.loadPermissionMode(), QStringLiteral("manual"));

    store.send(actions::SetPermissionMode{PermissionMode::autopilot}, [](State& s) { s.permissionMode = PermissionMode::autopilot; });
    store.send(sseAction(permissionAsked(QStringLiteral("per_1"), chat)), [](State& s) {
        s.pendingPermissions = {permission(QStringLiteral("per_1"), chat)};
        s.askedPermissionIDs = {QStringLiteral("per_1")};
    });
}

TEST_F(Prompts, APermissionAskedThenApprovedSendsTheReplyAndClearsThePrompt)
{
    engine.answerJson("POST", "/permission/per_1/reply", 200, "true");
    AppTestStore store(openChat(), appReducer(harness), clock.clock());

    store.send(sseAction(permissionAsked(QStringLiteral("per_1"), chat)), [](State& s) {
        s.pendingPermissions = {permission(QStringLiteral("per_1"), chat)};
        s.askedPermissionIDs = {QStringLiteral("per_1")};
    });
    // Gone at once, before the engine confirms.
    store.send(actions::ApprovePermission{QStringLiteral("per_1"), OCPermissionReply::once},
               [](State& s) { s.pendingPermissions.clear(); });
    store.receive(Action{actions::PermissionReplied{QStringLiteral("per_1")}},
                  [](State& s) { s.askedPermissionIDs.clear(); }, effectTimeoutMs);

    ASSERT_EQ(engine.authorizedRequests().size(), 1);
    const auto request = engine.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/permission/per_1/reply");
    EXPECT_EQ(bodyOf(request), (QJsonObject{{QStringLiteral("reply"), QStringLiteral("once")}}));
    EXPECT_EQ(directoryOf(request), folder);
}

TEST_F(Prompts, AnApprovalForAnIdNotPendingStillGoesToTheEngineInTheCurrentFolder)
{
    engine.answerJson("POST", "/permission/per_gone/reply", 200, "true");
    State start = openChat();
    start.pendingPermissions = {permission(QStringLiteral("per_1"), chat)};
    AppTestStore store(start, appReducer(harness), clock.clock());

    store.send(actions::ApprovePermission{QStringLiteral("per_gone"), OCPermissionReply::reject});
    store.receive(Action{actions::PermissionReplied{QStringLiteral("per_gone")}}, {}, effectTimeoutMs);
    EXPECT_EQ(bodyOf(engine.lastRequest()), (QJsonObject{{QStringLiteral("reply"), QStringLiteral("reject")}}));
    EXPECT_EQ(directoryOf(engine.lastRequest()), folder);
}

TEST_F(Prompts, ARefusedOrUndeliverableReplyIsOnlyLoggedAndThePromptStaysGone)
{
    engine.answerJson("POST", "/permission/per_1/reply", 500, R"({"error":"boom"})");
    engine.answerJson("POST", "/question/que_1/reply", 500, R"({"error":"boom"})");
    State start = openChat();
    start.pendingPermissions = {permission(QStringLiteral("per_1"), chat)};
    start.pendingQuestions = {question(QStringLiteral("que_1"), otherChat)};
    AppTestStore store(start, appReducer(harness), clock.clock());

    store.send(actions::ApprovePermission{QStringLiteral("per_1"), OCPermissionReply::always},
               [](State& s) { s.pendingPermissions.clear(); });
    store.send(actions::AnswerQuestion{QStringLiteral("que_1"), {{QStringLiteral("Green")}}},
               [](State& s) { s.pendingQuestions.clear(); });
    EXPECT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, effectTimeoutMs));
    EXPECT_EQ(engine.authorizedRequests().size(), 2);
}

TEST_F(Prompts, WithoutAnEngineAnAnswerOnlyRemovesThePrompt)
{
    State state = openChat(false);
    state.pendingPermissions = {permission(QStringLiteral("per_1"), chat), permission(QStringLiteral("per_2"), chat)};
    state.pendingQuestions = {question(QStringLiteral("que_1"), chat)};
    const Reducer reducer = harness.reducer();

    EXPECT_TRUE(reducer(state, actions::ApprovePermission{QStringLiteral("per_1"), OCPermissionReply::once}).isNone());
    EXPECT_TRUE(reducer(state, actions::AnswerQuestion{QStringLiteral("que_1"), {}}).isNone());
    EXPECT_EQ(state.pendingPermissions, QList<OCPermissionRequest>{permission(QStringLiteral("per_2"), chat)});
    EXPECT_TRUE(state.pendingQuestions.isEmpty());
    EXPECT_FALSE(state.isStreaming); // nothing was sent, so nothing works
}

TEST_F(Prompts, AnsweringAQuestionOfTheOpenChatPutsItBackToWorkAndReadsItAsAfterAPrompt)
{
    engine.answerJson("POST", "/question/que_1/reply", 200, "true");
    State start = openChat();
    start.pendingQuestions = {question(QStringLiteral("que_1"), chat)};
    start.lastError = QStringLiteral("old");
    AppTestStore store(start, appReducer(harness), clock.clock());
    store.skipInFlightEffects(); // the re-reads that follow a prompt are not under test here

    const actions::QuestionAnswers answers{{QStringLiteral("Green")}, {QStringLiteral("Emoji"), QStringLiteral("Bold")}};
    store.send(actions::AnswerQuestion{QStringLiteral("que_1"), answers}, [&](State& s) {
        s.pendingQuestions.clear();
        s.isStreaming = true;
        s.streamingStartedAt = harness.now;
        s.lastError.reset();
    });
    store.receive(Action{actions::QuestionAnswered{QStringLiteral("que_1")}}, {}, effectTimeoutMs);
    store.receive(Action{actions::PromptSent{chat, folder}}, {}, effectTimeoutMs);

    const auto request = engine.authorizedRequests().first();
    EXPECT_EQ(request.path, "/question/que_1/reply");
    EXPECT_EQ(bodyOf(request),
              (QJsonObject{{QStringLiteral("answers"),
                            QJsonArray{QJsonArray{QStringLiteral("Green")}, QJsonArray{QStringLiteral("Emoji"), QStringLiteral("Bold")}}}}));
    EXPECT_EQ(directoryOf(request), folder);
}

TEST_F(Prompts, AnsweringAnotherSessionsQuestionOrAStaleOneLeavesTheIndicatorAlone)
{
    engine.answerJson("POST", "/question/que_other/reply", 200, "true");
    engine.answerJson("POST", "/question/que_stale/reply", 200, "true");
    State start = openChat();
    start.pendingQuestions = {question(QStringLiteral("que_other"), otherChat)};
    AppTestStore store(start, appReducer(harness), clock.clock());
    store.skipInFlightEffects();

    store.send(actions::AnswerQuestion{QStringLiteral("que_other"), {{QStringLiteral("Yes")}}},
               [](State& s) { s.pendingQuestions.clear(); });
    store.receive(Action{actions::QuestionAnswered{QStringLiteral("que_other")}}, {}, effectTimeoutMs);
    store.receive(Action{actions::PromptSent{otherChat, folder}}, {}, effectTimeoutMs);

    // A second answer to a prompt no longer pending: sent again in the current folder, and only
    // confirmed, since no session is known for it.
    store.send(actions::AnswerQuestion{QStringLiteral("que_stale"), {{QStringLiteral("Yes")}}});
    store.receive(Action{actions::QuestionAnswered{QStringLiteral("que_stale")}}, {}, effectTimeoutMs);
    EXPECT_EQ(store.pendingReceived(), 0u); // the answer's effect would have sent promptSent with it
    EXPECT_EQ(directoryOf(engine.lastRequest()), folder);
}

TEST_F(Prompts, LoadedQuestionsKeepTheOpenChatsAndAWaitingQuestionStopsTheWork)
{
    const auto isPollingCancel = [](const Fx& effect) {
        const auto* cancel = std::get_if<Fx::Cancel>(&effect.node());
        return cancel && cancel->id == CancelID(ReconciliationCancelID::polling);
    };
    struct Case {
        const char* name;
        bool chatOpen;
        std::vector<OCQuestionRequest> loaded;
        QList<OCQuestionRequest> pending;
        bool streaming;
        bool cancelsLoop;
    };
    const Case cases[] = {
        {"no chat open", false, {question(QStringLiteral("q1"), chat)}, {}, true, false},
        {"questions of other sessions only", true, {question(QStringLiteral("q2"), otherChat)}, {}, true, false},
        {"a question of the open chat", true,
         {question(QStringLiteral("q2"), otherChat), question(QStringLiteral("q1"), chat)},
         {question(QStringLiteral("q1"), chat)}, false, true},
    };
    for (const Case& c : cases) {
        State state = openChat();
        if (!c.chatOpen)
            state.selection.reset();
        state.pendingQuestions = {question(QStringLiteral("q_old"), chat)};
        state.startStreaming(harness.now);
        const Fx effect = harness.reducer()(state, actions::QuestionsLoaded{c.loaded});
        EXPECT_EQ(state.pendingQuestions, c.pending) << c.name;
        EXPECT_EQ(state.isStreaming, c.streaming) << c.name;
        EXPECT_EQ(state.streamingStartedAt.has_value(), c.streaming) << c.name;
        EXPECT_EQ(isPollingCancel(effect), c.cancelsLoop) << c.name;
        EXPECT_EQ(effect.isNone(), !c.cancelsLoop) << c.name;
    }
}
