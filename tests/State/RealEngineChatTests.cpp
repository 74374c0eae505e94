// The store against the real engine, offline: its model is a scripted TestModelServer.

#include "AppFeatureTestSupport.h"

#include "Sidecar/SidecarAPI.h"
#include "Sidecar/SidecarPidFile.h"
#include "State/AppFeature+Reconciliation.h"
#include "TestModelServer.h"

#include "AsyncTestHelpers.h"
#include "EngineTurnSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace real_engine_chat_tests {

using namespace AppFeature;

namespace {

// True when any session in the list has the given id.
bool lists(const QList<OCSession>& sessions, const QString& id)
{
    return std::any_of(sessions.begin(), sessions.end(), [&](const OCSession& s) { return s.id == id; });
}

} // namespace

TEST(RealEngineChat, APromptIsAnsweredListedCachedAndDeleted)
{
    AppFeatureHarness harness;
    // The key is saved before the reducer copy that the store uses is taken.
    harness.reducer().providerKeySync.store.save(QStringLiteral("z-ai"), QStringLiteral("test-zai-key"));
    const Reducer reducer = harness.reducer();
    SidecarRuntimeDescriptor placeholder;
    // This is a probe: with a placeholder descriptor, a none effect means session reconciliation
    // is absent, and the test skips instead of failing.
    if (reconcileSessionEffect(reducer, placeholder, QStringLiteral("s"), QStringLiteral("/p"), 0, {}).isNone())
        GTEST_SKIP() << "the session re-read is not merged into this branch yet";

    TestModelServer model;
    // The reply streams in two chunks, which the store must join into "Hello from the model".
    model.enqueue(TestModelServer::Reply::text({QStringLiteral("Hel"), QStringLiteral("lo from the model")}, 20));
    RealEngine engine(model.configContent());
    ASSERT_TRUE(engine.started()) << engine.failure().toStdString();
    const QString folder = engine.projectDir();

    // The initial state already holds the running engine's descriptor with sidecarReady set, so
    // the store never starts an engine of its own.
    State initial;
    initial.language = AppLanguage::en;
    initial.hasCompletedOnboarding = true;
    initial.workspacePath = folder;
    initial.sidecarReady = true;
    initial.runtimeDescriptor = engine.descriptor();
    AppTestStore store(initial, reducer, Clock::live());
    // Non-exhaustive mode: actions that effects send without being asserted do not fail the test.
    store.setExhaustive(false);
    // Each poll first drains received actions, so the queue does not pile up during waits of up to
    // 90 s.
    const auto until = [&](const std::function<bool()>& condition) {
        return store.runUntil([&] {
            store.skipReceivedActions();
            return condition();
        }, 90000);
    };

    store.send(actions::UpdateChatDraft{QStringLiteral("Say hello")});
    store.send(actions::SendChatDraft{});
    // The turn counts as answered only when streaming has stopped, a chat is selected, and the
    // last message is a completed assistant message.
    const auto answered = [&] {
        const State& s = store.state();
        if (s.isStreaming || !s.selection || s.messages.isEmpty())
            return false;
        const OCMessage& last = s.messages.last();
        return last.info.role == QStringLiteral("assistant") && last.isCompleted();
    };
    ASSERT_TRUE(until(answered)) << store.state().dump().toStdString();
    EXPECT_EQ(store.state().messages.last().textContent(), QStringLiteral("Hello from the model"));
    EXPECT_FALSE(store.state().lastError.has_value());

    const QString sessionID = store.state().selection->sessionID;
    EXPECT_TRUE(lists(store.state().sessions, sessionID));
    // The answered chat must also be in the on-disk sessions cache for the folder, not only in the
    // state.
    const auto cached = harness.reducer().sessionsCacheStore.load(folder);
    EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [&](const OCSession& s) { return s.id == sessionID; }));

    // Deletion takes two steps, a request and then a confirmation; the wait below requires both
    // pendingDeletion to be cleared and the session to be gone from the list.
    store.send(actions::RequestDeleteChat{sessionID});
    store.send(actions::ConfirmDeletion{});
    ASSERT_TRUE(until([&] { return !store.state().pendingDeletion && !lists(store.state().sessions, sessionID); }));
    EXPECT_FALSE(store.state().selection.has_value());
    // The engine is queried directly, so the deletion is confirmed on its side and not only in the
    // store's list.
    const auto remaining = awaitTask(SidecarAPI::listSessions(engine.descriptor(), folder, 20, {}));
    EXPECT_TRUE(std::none_of(remaining.begin(), remaining.end(), [&](const OCSession& s) { return s.id == sessionID; }));
    // Effects that are still running, such as the event stream, are skipped, so the end-of-test
    // check does not report them.
    store.skipInFlightEffects();
}

namespace {

// Builds the bash tool's arguments as compact JSON, with the command and a fixed description.
QByteArray bashCall(const QString& command)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("command"), command},
                                     {QStringLiteral("description"), QStringLiteral("Scripted command")}})
        .toJson(QJsonDocument::Compact);
}

// The store over a real engine whose model is the scripted `model`, linked to it as at startup
// (sessions listed, event stream open), with a chat draft ready to send.
class RealEngineChatTools : public ::testing::Test {
protected:
    AppFeatureHarness harness;
    TestModelServer model;
    // Engine and store are optional because open() builds them only once the test's configuration
    // is known.
    std::optional<RealEngine> engine;
    std::optional<AppTestStore> store;
    // Holds the symbolic link that throughLink creates.
    QTemporaryDir links;
    QString folder;

    // `config` goes over the engine's configuration (its permission rules, say). With `throughLink`
    // the app opens the project by a symbolic link to it (the engine reports the resolved folder).
    void open(const QJsonObject& config, bool throughLink = false)
    {
        harness.reducer().providerKeySync.store.save(QStringLiteral("z-ai"), QStringLiteral("test-zai-key"));
        // emplace replaces any earlier engine, starting one whose model is the scripted server
        // with `config` applied.
        engine.emplace(model.configContent(config));
        ASSERT_TRUE(engine->started()) << engine->failure().toStdString();
        folder = engine->projectDir();
        if (throughLink) {
            const QString link = QDir(links.path()).filePath(QStringLiteral("linked-project"));
            // The link points at the engine's project directory.
            ASSERT_TRUE(QFile::link(folder, link));
            // The app works with the canonical form of the link path. The link test expects this
            // to differ from the engine's resolved directory.
            folder = *State::canonicalLocalProjectPath(link);
        }

        State initial;
        initial.language = AppLanguage::en;
        initial.hasCompletedOnboarding = true;
        initial.workspacePath = folder;
        store.emplace(initial, harness.reducer(), Clock::live());
        store->setExhaustive(false);
        // SidecarStarted is sent as at startup, so the reducer itself lists the sessions and opens
        // the event stream.
        actions::SidecarStarted started;
        started.descriptor = engine->descriptor();
        store->send(started);
        // Prompts reach the store only as events: the stream must be open before the turn starts.
        ASSERT_TRUE(until([&] { return store->state().sseConnected; }));
    }

    // store is empty when open() failed before creating it, so there is nothing to skip.
    void TearDown() override
    {
        if (store)
            store->skipInFlightEffects();
    }

    // Generous: a turn takes seconds alone and far longer on a machine loaded with sanitized suites.
    bool until(const std::function<bool()>& condition, int timeoutMs = 120000)
    {
        // Drains received actions on each poll before checking `condition`, as in the prompt test.
        return store->runUntil([&] {
            store->skipReceivedActions();
            return condition();
        }, timeoutMs);
    }

    // Typing the draft and then sending it mirrors what the user does.
    void sendPrompt(const QString& text)
    {
        store->send(actions::UpdateChatDraft{text});
        store->send(actions::SendChatDraft{});
    }

    // The open chat's turn is over and its last message is the assistant's completed `text`.
    bool turnEndedWith(const QString& text) const
    {
        const State& s = store->state();
        if (s.isStreaming || !s.selection || s.messages.isEmpty())
            return false;
        const OCMessage& last = s.messages.last();
        // The text must match exactly, so a turn that ends with another reply fails instead of
        // passing early.
        return last.role() == QStringLiteral("assistant") && last.isCompleted() && last.textContent() == text;
    }

    // The status of the open chat's tool part for `tool`, empty while there is none.
    QString toolStatus(const QString& tool) const
    {
        // Returns the status of the first tool-call part for `tool` that carries a state,
        // searching all messages in order.
        for (const OCMessage& message : store->state().messages)
            for (const OCMessagePart& part : message.parts)
                if (part.isToolCall() && part.tool == tool && part.toolState)
                    return part.toolState->status;
        return {};
    }

    QString dump() const { return store->state().dump(); }
};

} // namespace

TEST_F(RealEngineChatTools, ABashCommandRunsOnceItsPermissionIsGranted)
{
    // Two model turns are scripted: first a bash call, then the text the model answers once the
    // tool result comes back.
    model.enqueue(TestModelServer::Reply().toolCall(QStringLiteral("bash"), bashCall(QStringLiteral("echo granted > granted.txt"))));
    model.enqueue(TestModelServer::Reply::text({QStringLiteral("The file is there.")}));
    // "ask" makes the engine wait for a permission reply before it runs bash.
    ASSERT_NO_FATAL_FAILURE(open(QJsonObject{{QStringLiteral("permission"), QJsonObject{{QStringLiteral("bash"), QStringLiteral("ask")}}}}));

    sendPrompt(QStringLiteral("Create granted.txt"));
    ASSERT_TRUE(until([&] { return !store->state().pendingPermissions().isEmpty(); })) << dump().toStdString();
    const OCPermissionRequest request = store->state().pendingPermissions().first();
    EXPECT_EQ(request.permission, QStringLiteral("bash"));
    EXPECT_EQ(request.sessionID, store->state().selection->sessionID);
    // The request is also recorded in askedPermissions until the turn ends.
    EXPECT_TRUE(store->state().askedPermissions.contains(request.id));
    // Nothing runs while the engine waits for the answer.
    const QString created = folder + QStringLiteral("/granted.txt");
    EXPECT_FALSE(QFile::exists(created));

    // pendingPermissions is empty as soon as send returns: the reducer removes the request itself
    // and does not wait for the engine.
    store->send(actions::ApprovePermission{request.id, OCPermissionReply::once});
    EXPECT_TRUE(store->state().pendingPermissions().isEmpty());
    ASSERT_TRUE(until([&] { return turnEndedWith(QStringLiteral("The file is there.")); })) << dump().toStdString();
    EXPECT_EQ(toolStatus(QStringLiteral("bash")), QStringLiteral("completed"));
    QFile file(created);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // echo writes the word and a newline, relative to the project folder the command runs in.
    EXPECT_EQ(file.readAll(), QByteArray("granted\n"));
    EXPECT_TRUE(store->state().pendingPermissions().isEmpty());
    // After the turn the request id is no longer held in askedPermissions.
    EXPECT_FALSE(store->state().askedPermissions.contains(request.id));
    EXPECT_FALSE(store->state().lastError.has_value());
}

TEST_F(RealEngineChatTools, AnAnsweredQuestionLetsTheTurnFinish)
{
    const QJsonObject question{
        {QStringLiteral("question"), QStringLiteral("Which colour?")},
        {QStringLiteral("header"), QStringLiteral("Colour")},
        {QStringLiteral("options"),
         QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Red")}, {QStringLiteral("description"), QStringLiteral("Warm")}},
                    QJsonObject{{QStringLiteral("label"), QStringLiteral("Blue")}, {QStringLiteral("description"), QStringLiteral("Cool")}}}},
    };
    // The question tool receives a list holding one question with two options.
    model.enqueue(TestModelServer::Reply().toolCall(
        QStringLiteral("question"),
        QJsonDocument(QJsonObject{{QStringLiteral("questions"), QJsonArray{question}}}).toJson(QJsonDocument::Compact)));
    model.enqueue(TestModelServer::Reply::text({QStringLiteral("Blue it is.")}));
    ASSERT_NO_FATAL_FAILURE(open({}));

    sendPrompt(QStringLiteral("Ask me for a colour"));
    ASSERT_TRUE(until([&] { return !store->state().pendingQuestions().isEmpty(); })) << dump().toStdString();
    const OCQuestionRequest asked = store->state().pendingQuestions().first();
    EXPECT_EQ(asked.sessionID, store->state().selection->sessionID);
    ASSERT_EQ(asked.questions.size(), 1u);
    EXPECT_EQ(asked.questions[0].question, QStringLiteral("Which colour?"));
    ASSERT_EQ(asked.questions[0].options.size(), 2u);
    EXPECT_EQ(asked.questions[0].options[1].label, QStringLiteral("Blue"));

    // The answer holds one list of chosen labels per question; here "Blue" is the only choice for
    // the only question.
    const actions::QuestionAnswers answers{std::vector<QString>{QStringLiteral("Blue")}};
    store->send(actions::AnswerQuestion{asked.id, answers});
    EXPECT_TRUE(store->state().pendingQuestions().isEmpty());
    ASSERT_TRUE(until([&] { return turnEndedWith(QStringLiteral("Blue it is.")); })) << dump().toStdString();
    EXPECT_EQ(toolStatus(QStringLiteral("question")), QStringLiteral("completed"));
    EXPECT_TRUE(store->state().pendingQuestions().isEmpty());
    EXPECT_FALSE(store->state().lastError.has_value());
    // The model was handed the answer with the question's result.
    ASSERT_EQ(model.turnRequests().size(), 2);
    EXPECT_TRUE(QJsonDocument(model.turnRequests().last()).toJson().contains("Blue"));
}

TEST_F(RealEngineChatTools, AbortStopsALongCommandAndEndsTheTurn)
{
    // The command's own process records its id (exec keeps it) and then would run for ten minutes.
    model.enqueue(TestModelServer::Reply().toolCall(
        QStringLiteral("bash"), bashCall(QStringLiteral("sh -c 'echo $$ > sleeper.pid; exec sleep 600'"))));
    // "allow" lets bash run without a permission request.
    ASSERT_NO_FATAL_FAILURE(open(QJsonObject{{QStringLiteral("permission"), QJsonObject{{QStringLiteral("bash"), QStringLiteral("allow")}}}}));

    sendPrompt(QStringLiteral("Wait a long time"));
    QFile pidFile(folder + QStringLiteral("/sleeper.pid"));
    qint32 pid = 0;
    // The pid file is opened on each poll until a pid is read. A file that exists but is still
    // empty gives toInt() == 0, so it is read again on the next poll.
    const auto sleeping = [&] {
        if (pid == 0 && pidFile.open(QIODevice::ReadOnly)) {
            pid = pidFile.readAll().trimmed().toInt();
            pidFile.close();
        }
        // Waits for the process to be alive and for the store to show the tool as running, so the
        // abort lands during the command.
        return pid > 0 && SidecarPidFile::isAlive(pid) && toolStatus(QStringLiteral("bash")) == QStringLiteral("running");
    };
    ASSERT_TRUE(until(sleeping)) << "pid " << pid << "\n" << dump().toStdString();
    EXPECT_TRUE(store->state().isStreaming);

    store->send(actions::AbortCurrentSession{});
    // isStreaming drops as soon as send returns, before the engine confirms the abort.
    EXPECT_FALSE(store->state().isStreaming);
    ASSERT_TRUE(until([&] { return !SidecarPidFile::isAlive(pid); })) << "the command still runs as " << pid;
    // The engine ends the turn: the assistant message is closed as aborted and the tool call is
    // over (the engine closes it as "completed" with the abort in its output).
    const auto ended = [&] {
        const State& s = store->state();
        if (s.isStreaming || s.messages.isEmpty())
            return false;
        const OCMessage& last = s.messages.last();
        const QString tool = toolStatus(QStringLiteral("bash"));
        return last.role() == QStringLiteral("assistant") && last.isCompleted() && last.info.error
               && last.info.error->name == QStringLiteral("MessageAbortedError") && tool != QStringLiteral("pending")
               && tool != QStringLiteral("running");
    };
    EXPECT_TRUE(until(ended)) << dump().toStdString();
    // An absent status or any status other than "busy" counts as idle.
    const auto statuses = awaitTask(SidecarAPI::listSessionStatuses(engine->descriptor(), folder, {}));
    const auto status = statuses.find(store->state().selection->sessionID);
    EXPECT_TRUE(status == statuses.end() || status->second.type != QStringLiteral("busy"));
    // Only the one scripted request: the aborted turn does not go back to the model.
    EXPECT_EQ(model.turnRequests().size(), 1);
    // The user asked for the stop: no error banner.
    EXPECT_FALSE(store->state().lastError.has_value()) << dump().toStdString();
}

TEST_F(RealEngineChatTools, AProjectOpenedThroughALinkIsOneFolder)
{
    // The model's title for the new chat is set up front; it arrives later through session events.
    model.enqueue(TestModelServer::Reply::text({QStringLiteral("Hello there.")}));
    model.setTitle(QStringLiteral("Linked greeting"));
    ASSERT_NO_FATAL_FAILURE(open({}, true));
    // The app's folder stays the link path, unlike the engine's directory.
    ASSERT_NE(folder, engine->projectDir());

    sendPrompt(QStringLiteral("Say hello"));
    ASSERT_TRUE(until([&] { return turnEndedWith(QStringLiteral("Hello there.")); })) << dump().toStdString();
    const QString chat = store->state().selection->sessionID;
    // The engine's title reaches the list through its session events, which name the resolved folder.
    const auto titled = [&] {
        for (const OCSession& session : store->state().sessions)
            if (session.id == chat && session.title == QStringLiteral("Linked greeting"))
                return true;
        return false;
    };
    EXPECT_TRUE(until(titled)) << dump().toStdString();

    // Opening the chat again keeps the folder as the user chose it: one folder in the recents.
    store->send(actions::StartNewChat{});
    store->send(actions::SelectChat{chat});
    ASSERT_TRUE(until([&] { return turnEndedWith(QStringLiteral("Hello there.")); })) << dump().toStdString();
    EXPECT_EQ(store->state().workspacePath, folder);
    // Recents may be empty or hold only the chosen folder, never the resolved one beside it.
    EXPECT_TRUE(store->state().recentWorkspaces.isEmpty() || store->state().recentWorkspaces == QStringList{folder});
    EXPECT_FALSE(store->state().lastError.has_value());
}

} // namespace real_engine_chat_tests
