/*
 * Drives the SendChatDraft flow of the AppFeature reducer against a scripted test engine. Each
 * test seeds a State, sends actions to an AppTestStore with the state change it expects, receives
 * the follow-up actions that effects produce, and then inspects the HTTP requests the engine saw.
 * The ChatSending fixture supplies EngineChatHarness h, whose clock, scripted responses and
 * issued-id counter the helpers read. A send either refuses with a banner, or goes optimistic
 * (draft cleared, streaming on, a pending user message and an UnsentPrompt); it then creates a
 * session when needed, posts the prompt, and ends in PromptSent or PromptFailed.
 */
#include "AppFeatureTestSupport.h"

#include "Sidecar/SidecarAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace app_feature_chat_sending_tests {

using namespace AppFeature;

namespace {

// Id of the optimistic message that expectAccepted adds. It matches the first id the harness
// issues, so it holds only when nothing earlier in the test asked for an id.
const QString optimisticID = QStringLiteral("user-pending-00000000-0000-0000-0000-000000000001");

// Builds a user message in ses_1 with one text part whose id is the message id plus "-text";
// passing no created time models an undated message.
OCMessage userMessage(const QString& id, const QString& text, std::optional<double> created)
{
    OCMessage message;
    message.info.id = id;
    message.info.sessionID = QStringLiteral("ses_1");
    message.info.role = QStringLiteral("user");
    message.info.time.created = created;
    OCMessagePart part;
    part.id = id + QStringLiteral("-text");
    part.type = QStringLiteral("text");
    part.text = text;
    message.parts.push_back(part);
    return message;
}

double msOf(const QDateTime& date)
{
    // Message times are compared as milliseconds since the epoch, held in a double.
    return double(date.toMSecsSinceEpoch());
}

QJsonObject bodyOf(const TestEngineServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The body SidecarAPI builds for this text with no attachments and the default coding model, so
// tests that compare against it follow any change in that builder.
QJsonObject expectedPromptBody(const QString& text)
{
    return QJsonDocument::fromJson(SidecarAPI::promptRequestBody(text, {}, OpenCodePromptModel::defaultCoding()))
        .object();
}

class ChatSending : public ::testing::Test {
protected:
    EngineChatHarness h;
    QString folder = h.project();

    std::unique_ptr<AppTestStore> makeStore(State state)
    {
        return std::make_unique<AppTestStore>(std::move(state), h.reducer(), h.clock.clock());
    }

    // What an accepted send of `draft` does to the state, with the optimistic message for `session`.
    void expectAccepted(State& s, const QString& draft, const QString& session)
    {
        // The literal "pending" means no session was selected: the prompt gets no target session,
        // while the optimistic message is still filed under "pending".
        const std::optional<QString> target =
            session == QLatin1String("pending") ? std::nullopt : std::optional<QString>(session);
        // Captures attachedFiles before they are cleared below, so the UnsentPrompt keeps the
        // files the send took.
        s.unsentPrompts = {UnsentPrompt{draft, s.attachedFiles, target, folder, std::nullopt}};
        s.chatDraft.clear();
        s.attachedFiles.clear();
        s.isStreaming = true;
        s.streamingStartedAt = h.now;
        // The optimistic message carries the trimmed draft, while the UnsentPrompt keeps the draft
        // untrimmed.
        OCMessage optimistic = userMessage(optimisticID, draft.trimmed(), msOf(h.now));
        optimistic.info.sessionID = session;
        s.messages.append(optimistic);
    }

    OCSession engineSession(const QString& id) { return chatSession(id, msOf(h.now), folder); }
    QByteArray sessionJson(const QString& id)
    {
        // The time is written as whole milliseconds, so it parses back to the same created value
        // that engineSession uses.
        return QStringLiteral(R"({"id":"%1","directory":"%2","time":{"created":%3}})")
            .arg(id, folder, QString::number(qint64(msOf(h.now))))
            .toUtf8();
    }
};

} // namespace

TEST_F(ChatSending, WithNothingSelectedCreatesASessionInTheFolderThenPostsThePromptThere)
{
    h.engine.answerJson("POST", "/session", 200, sessionJson(QStringLiteral("ses_new")));
    h.engine.answer("POST", "/session/ses_new/prompt_async", TestHttpServer::text(204, ""));
    State initial = h.readyState(folder);
    initial.chatDraft = QStringLiteral("hi");
    auto store = makeStore(initial);

    store->send(actions::SendChatDraft{}, [&](State& s) { expectAccepted(s, QStringLiteral("hi"), QStringLiteral("pending")); });
    const OCSession created = engineSession(QStringLiteral("ses_new"));
    // With no replaced id, the new session becomes the only one; it is cached for the folder and
    // selected, and the pending prompt is pointed at it.
    store->receive(actions::SessionCreated{created, folder, std::nullopt}, [&](State& s) {
        s.sessions = {created};
        s.cachedSessionsByWorkspace.insert(folder, {created});
        s.selection = Selection::chat(QStringLiteral("ses_new"));
        s.unsentPrompts[0].sessionID = QStringLiteral("ses_new");
    });
    store->receive(actions::PromptSent{QStringLiteral("ses_new"), folder}, [](State& s) { s.unsentPrompts.clear(); });
    store->skipInFlightEffects(); // the re-reads that follow a send

    const auto creates = h.requestsTo("POST", "/session");
    ASSERT_EQ(creates.size(), 1);
    // Both the create request and the prompt carry the project folder in the x-opencode-directory
    // header.
    EXPECT_EQ(creates[0].header("x-opencode-directory"), folder.toUtf8());
    const auto prompts = h.requestsTo("POST", "/session/ses_new/prompt_async");
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].header("x-opencode-directory"), folder.toUtf8());
    // The expected body spells out the default agent and model literally, unlike
    // expectedPromptBody, so a change to the defaults shows up here.
    EXPECT_EQ(bodyOf(prompts[0]),
              (QJsonObject{{QStringLiteral("agent"), QStringLiteral("build")},
                           {QStringLiteral("model"), QJsonObject{{QStringLiteral("providerID"), QStringLiteral("zai-coding-plan")},
                                                                 {QStringLiteral("modelID"), QStringLiteral("glm-5.1")}}},
                           {QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                            {QStringLiteral("text"), QStringLiteral("hi")}}}}}));
    EXPECT_EQ(store->state().cachedSessionsByWorkspace.value(folder), QList<OCSession>{created});
    // The created session is also persisted through the reducer's sessionsCacheStore, not only
    // held in state.
    EXPECT_EQ(h.reducer().sessionsCacheStore.load(folder), std::vector<OCSession>{created});
}

TEST_F(ChatSending, ASelectedSessionTheEngineNoLongerKnowsIsRecreatedOnceAndThePromptResent)
{
    // One pass has the retried prompt accepted (204) and one has it refused (404). Each pass
    // builds its own harness so request counts do not mix.
    for (const int secondStatus : {204, 404}) {
        SCOPED_TRACE(secondStatus);
        EngineChatHarness e;
        const QString dir = e.project();
        // The first prompt to the old session gets a 404, which triggers one recreation of the
        // session.
        e.engine.answerJson("POST", "/session/ses_old/prompt_async", 404, R"({"name":"NotFoundError"})");
        e.engine.answerJson("POST", "/session",
                            200, QStringLiteral(R"({"id":"ses_new","directory":"%1"})").arg(dir).toUtf8());
        e.engine.answer("POST", "/session/ses_new/prompt_async", TestHttpServer::text(secondStatus, ""));
        State initial = e.readyState(dir);
        const OCSession old = chatSession(QStringLiteral("ses_old"), 1000, dir);
        initial.sessions = {old};
        initial.selection = Selection::chat(QStringLiteral("ses_old"));
        initial.chatDraft = QStringLiteral("fix it");
        AppTestStore store(initial, e.reducer(), e.clock.clock());

        store.send(actions::SendChatDraft{}, [&](State& s) {
            s.unsentPrompts = {UnsentPrompt{QStringLiteral("fix it"), {}, QStringLiteral("ses_old"), dir, std::nullopt}};
            s.chatDraft.clear();
            s.isStreaming = true;
            s.streamingStartedAt = e.now;
            OCMessage optimistic = userMessage(optimisticID, QStringLiteral("fix it"), msOf(e.now));
            optimistic.info.sessionID = QStringLiteral("ses_old");
            s.messages.append(optimistic);
        });
        OCSession created;
        created.id = QStringLiteral("ses_new");
        created.directory = dir;
        // The third field names the session being replaced; the old session stays in the list and
        // the new one follows it.
        store.receive(actions::SessionCreated{created, dir, QStringLiteral("ses_old")}, [&](State& s) {
            s.sessions = {old, created}; // no time sorts last
            s.cachedSessionsByWorkspace.insert(dir, {old, created});
            s.selection = Selection::chat(QStringLiteral("ses_new"));
            s.unsentPrompts[0].sessionID = QStringLiteral("ses_new");
        });
        if (secondStatus == 204) {
            store.receive(actions::PromptSent{QStringLiteral("ses_new"), dir}, [](State& s) { s.unsentPrompts.clear(); });
            store.skipInFlightEffects();
        } else {
            // A 404 on the retried prompt is final. It stops streaming, removes the optimistic
            // message, and gives the draft back.
            store.receive(actions::PromptFailed{QStringLiteral("Sidecar returned HTTP 404"), QStringLiteral("ses_new"), dir},
                          [](State& s) {
                s.stopStreaming();
                s.lastError = QStringLiteral("Sidecar returned HTTP 404");
                s.messages.clear();
                s.chatDraft = QStringLiteral("fix it"); // the failed prompt comes back
                s.unsentPrompts.clear();
            });
        }
        EXPECT_EQ(e.requestsTo("POST", "/session").size(), 1); // never a second recreation
        EXPECT_EQ(e.requestsTo("POST", "/session/ses_old/prompt_async").size(), 1);
        const auto resent = e.requestsTo("POST", "/session/ses_new/prompt_async");
        ASSERT_EQ(resent.size(), 1);
        EXPECT_EQ(bodyOf(resent[0]), expectedPromptBody(QStringLiteral("fix it")));
    }
}

TEST_F(ChatSending, WithNothingSelectedA404FailsTheSendAtOnce)
{
    // Unlike a selected session the engine has lost, a 404 for a session that was just created is
    // not retried.
    h.engine.answerJson("POST", "/session", 200, sessionJson(QStringLiteral("ses_new")));
    h.engine.answerJson("POST", "/session/ses_new/prompt_async", 404, "{}");
    State initial = h.readyState(folder);
    initial.chatDraft = QStringLiteral("hi");
    auto store = makeStore(initial);

    store->send(actions::SendChatDraft{}, [&](State& s) { expectAccepted(s, QStringLiteral("hi"), QStringLiteral("pending")); });
    const OCSession created = engineSession(QStringLiteral("ses_new"));
    store->receive(actions::SessionCreated{created, folder, std::nullopt}, [&](State& s) {
        s.sessions = {created};
        s.cachedSessionsByWorkspace.insert(folder, {created});
        s.selection = Selection::chat(QStringLiteral("ses_new"));
        s.unsentPrompts[0].sessionID = QStringLiteral("ses_new");
    });
    store->receive(actions::PromptFailed{QStringLiteral("Sidecar returned HTTP 404"), QStringLiteral("ses_new"), folder},
                   [](State& s) {
        s.stopStreaming();
        s.lastError = QStringLiteral("Sidecar returned HTTP 404");
        s.messages.clear();
        s.chatDraft = QStringLiteral("hi");
        s.unsentPrompts.clear();
    });
    EXPECT_EQ(h.requestsTo("POST", "/session").size(), 1);
}

TEST_F(ChatSending, RefusalsComeInTheOrderFolderEngineKeyWithTheirBanner)
{
    struct Case {
        const char* name;
        std::function<void(State&)> setup;
        bool withKey;
        QString banner;
    };
    // Order matters: a missing folder wins over a missing engine, and a missing engine wins over a
    // missing key. The second case checks this by lacking both folder and engine at once.
    const Case cases[] = {
        {"no folder", [](State& s) { s.workspacePath.clear(); }, true,
         QStringLiteral("Choose a project folder before starting a chat.")},
        {"neither folder nor engine", [](State& s) { s.workspacePath.clear(); s.runtimeDescriptor.reset(); }, false,
         QStringLiteral("Choose a project folder before starting a chat.")},
        {"no engine", [](State& s) { s.runtimeDescriptor.reset(); }, false,
         QStringLiteral("AI engine is starting. Please wait a moment.")},
        {"no z-ai key", [](State&) {}, false,
         appLanguage::text(AppLanguage::en, AppLanguageCopyKey::zaiKeyMissing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only keyed stores a key; the chosen harness decides whether the reducer sees one, while
        // the state and clock always come from keyed.
        AppFeatureHarness plain; // no key stored
        EngineChatHarness keyed;
        AppFeatureHarness& harness = c.withKey ? static_cast<AppFeatureHarness&>(keyed) : plain;
        State initial = keyed.readyState(keyed.project());
        c.setup(initial);
        initial.chatDraft = QStringLiteral("hi");
        initial.attachedFiles = {AttachedFile(QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")), QStringLiteral("NOTES"))};
        AppTestStore store(initial, harness.reducer(), keyed.clock.clock());
        // A refusal only sets lastError: no request reaches the engine and no id is issued.
        store.send(actions::SendChatDraft{}, [&](State& s) { s.lastError = c.banner; }); // draft and files stay
        EXPECT_TRUE(keyed.engine.requests().isEmpty());
        EXPECT_EQ(harness.issuedIds, 0);
    }
}

TEST_F(ChatSending, AnEmptyDraftOrARunningAnswerSendsNothingAndKeepsTheComposer)
{
    State blank = h.readyState(folder);
    // Whitespace with no attachments counts as empty. Giving no expected change means the state
    // must stay exactly as it was.
    blank.chatDraft = QStringLiteral("  \n ");
    makeStore(blank)->send(actions::SendChatDraft{});

    State streaming = h.readyState(folder);
    streaming.chatDraft = QStringLiteral("again");
    // While an answer is streaming, a new send is ignored and the draft stays.
    streaming.isStreaming = true;
    streaming.streamingStartedAt = h.now;
    makeStore(streaming)->send(actions::SendChatDraft{});
    EXPECT_TRUE(h.engine.requests().isEmpty());
}

// Among earlier user messages whose trimmed text is "hi", the optimistic copy and the one from
// five seconds ago are removed. The six-second-old one, the undated one, "h i" and the assistant
// reply all stay.
TEST_F(ChatSending, ASecondSendWithinFiveSecondsReplacesTheEarlierCopyOfThePrompt)
{
    h.engine.answer("POST", "/session/ses_1/prompt_async", TestHttpServer::text(204, ""));
    State initial = h.readyState(folder);
    initial.sessions = {chatSession(QStringLiteral("ses_1"), 1, folder)};
    initial.selection = Selection::chat(QStringLiteral("ses_1"));
    const OCMessage optimistic = userMessage(QStringLiteral("user-pending-old"), QStringLiteral("hi"), std::nullopt);
    // Exactly five seconds old still falls inside the window, so the boundary is inclusive.
    const OCMessage fresh = userMessage(QStringLiteral("msg_fresh"), QStringLiteral(" hi\n"), msOf(h.now.addSecs(-5)));
    const OCMessage old = userMessage(QStringLiteral("msg_old"), QStringLiteral("hi"), msOf(h.now.addSecs(-6)));
    const OCMessage undated = userMessage(QStringLiteral("msg_undated"), QStringLiteral("hi"), std::nullopt);
    const OCMessage other = userMessage(QStringLiteral("msg_other"), QStringLiteral("h i"), msOf(h.now));
    OCMessage answer = userMessage(QStringLiteral("msg_answer"), QStringLiteral("hi"), msOf(h.now));
    answer.info.role = QStringLiteral("assistant");
    initial.messages = {old, undated, optimistic, fresh, other, answer};
    initial.chatDraft = QStringLiteral("hi");
    auto store = makeStore(initial);

    store->send(actions::SendChatDraft{}, [&](State& s) {
        s.messages = {old, undated, other, answer};
        expectAccepted(s, QStringLiteral("hi"), QStringLiteral("ses_1"));
    });
    store->receive(actions::PromptSent{QStringLiteral("ses_1"), folder}, [](State& s) { s.unsentPrompts.clear(); });
    store->skipInFlightEffects();
}

TEST_F(ChatSending, AFailedSendPutsThePromptBackOnlyIntoAnEmptyComposer)
{
    QTemporaryDir files;
    const QUrl attachment = QUrl::fromLocalFile(files.filePath(QStringLiteral("notes.txt")));
    // One pass leaves the composer empty, and the other types new text before the failure arrives.
    for (const bool typedMeanwhile : {false, true}) {
        SCOPED_TRACE(typedMeanwhile);
        EngineChatHarness e;
        const QString dir = e.project();
        // Creating the session fails with 500, so the send ends in PromptFailed before any prompt
        // is posted.
        e.engine.answerJson("POST", "/session", 500, R"({"error":"boom"})");
        State initial = e.readyState(dir);
        AppTestStore store(initial, e.reducer(), e.clock.clock());
        // Attaching takes the first issued id, so the optimistic message below gets the second.
        store.send(actions::AttachFile{attachment}, [&](State& s) { s.attachedFiles = {AttachedFile(attachment, QStringLiteral("00000000-0000-0000-0000-000000000001"))}; });
        store.send(actions::UpdateChatDraft{QStringLiteral(" look at this ")},
                   [](State& s) { s.chatDraft = QStringLiteral(" look at this "); });
        const QList<AttachedFile> attached = store.state().attachedFiles;
        store.send(actions::SendChatDraft{}, [&](State& s) {
            s.unsentPrompts = {UnsentPrompt{QStringLiteral(" look at this "), attached, std::nullopt, dir, std::nullopt}};
            s.chatDraft.clear();
            s.attachedFiles.clear();
            s.isStreaming = true;
            s.streamingStartedAt = e.now;
            OCMessage optimistic = userMessage(QStringLiteral("user-pending-00000000-0000-0000-0000-000000000002"),
                                               QStringLiteral("look at this"), msOf(e.now));
            optimistic.info.sessionID = QStringLiteral("pending");
            s.messages = {optimistic};
        });
        if (typedMeanwhile)
            store.send(actions::UpdateChatDraft{QStringLiteral("next")}, [](State& s) { s.chatDraft = QStringLiteral("next"); });
        // The failure removes the optimistic message and stops streaming; the draft and files come
        // back only when the composer is still empty, otherwise the newly typed text stays.
        store.receive<actions::PromptFailed>([&](State& s) {
            s.stopStreaming();
            s.lastError = QStringLiteral("Sidecar returned HTTP 500");
            s.messages.clear();
            s.unsentPrompts.clear();
            if (!typedMeanwhile) {
                s.chatDraft = QStringLiteral(" look at this ");
                s.attachedFiles = attached;
            }
        });
    }
}

TEST_F(ChatSending, PromptFailedRemovesOnlyTheLastOptimisticMessage)
{
    State initial = h.readyState(folder);
    const OCMessage first = userMessage(QStringLiteral("user-pending-a"), QStringLiteral("one"), 1);
    const OCMessage second = userMessage(QStringLiteral("user-pending-b"), QStringLiteral("two"), 2);
    const OCMessage confirmed = userMessage(QStringLiteral("msg_1"), QStringLiteral("zero"), 0);
    initial.messages = {first, confirmed, second};
    initial.isStreaming = true;
    initial.streamingStartedAt = h.now;
    // With no session id in the failure, only the last pending message (second) is dropped; the
    // earlier pending one and the confirmed one stay.
    makeStore(initial)->send(actions::PromptFailed{QStringLiteral("down"), std::nullopt, folder}, [&](State& s) {
        s.messages = {first, confirmed};
        s.stopStreaming();
        s.lastError = QStringLiteral("down");
    });
}

TEST_F(ChatSending, AttachmentsAreKeptOncePerFileAndRemovedById)
{
    // Two temporary folders give the same file name under different paths, so the files count as
    // different.
    QTemporaryDir a, b;
    const QUrl one = QUrl::fromLocalFile(a.filePath(QStringLiteral("same.txt")));
    const QUrl two = QUrl::fromLocalFile(b.filePath(QStringLiteral("same.txt")));
    auto store = makeStore(h.readyState(folder));
    const AttachedFile first(one, QStringLiteral("00000000-0000-0000-0000-000000000001"));
    const AttachedFile second(two, QStringLiteral("00000000-0000-0000-0000-000000000002"));
    store->send(actions::AttachFile{one}, [&](State& s) { s.attachedFiles = {first}; });
    // Attaching the same URL again changes nothing and issues no id, hence two ids in all.
    store->send(actions::AttachFile{one}); // the same file again
    store->send(actions::AttachFile{two}, [&](State& s) { s.attachedFiles = {first, second}; });
    store->send(actions::RemoveAttachment{first.id}, [&](State& s) { s.attachedFiles = {second}; });
    EXPECT_EQ(h.issuedIds, 2);
}

TEST_F(ChatSending, AnAttachmentOnlySendAddsNoMessage)
{
    h.engine.answer("POST", "/session/ses_1/prompt_async", TestHttpServer::text(204, ""));
    QTemporaryDir files;
    const QUrl url = QUrl::fromLocalFile(files.filePath(QStringLiteral("notes.txt")));
    State initial = h.readyState(folder);
    initial.sessions = {chatSession(QStringLiteral("ses_1"), 1, folder)};
    initial.selection = Selection::chat(QStringLiteral("ses_1"));
    // Whitespace text with an attachment still sends. The UnsentPrompt keeps the raw text, but no
    // optimistic message is added and no id is issued.
    initial.chatDraft = QStringLiteral("   ");
    AttachedFile file(url, QStringLiteral("NOTES"));
    initial.attachedFiles = {file};
    auto store = makeStore(initial);
    store->send(actions::SendChatDraft{}, [&](State& s) {
        s.unsentPrompts = {UnsentPrompt{QStringLiteral("   "), {file}, QStringLiteral("ses_1"), folder, std::nullopt}};
        s.chatDraft.clear();
        s.attachedFiles.clear();
        s.isStreaming = true;
        s.streamingStartedAt = h.now;
    });
    store->receive(actions::PromptSent{QStringLiteral("ses_1"), folder}, [](State& s) { s.unsentPrompts.clear(); });
    store->skipInFlightEffects();
    EXPECT_EQ(h.issuedIds, 0);
    const auto prompts = h.requestsTo("POST", "/session/ses_1/prompt_async");
    ASSERT_EQ(prompts.size(), 1);
    // The posted body names the attached file.
    EXPECT_TRUE(prompts[0].body.contains("notes.txt"));
}

TEST_F(ChatSending, AbortStopsStreamingAndAsksTheEngineToAbortTheSelectedChat)
{
    h.engine.answerJson("POST", "/session/ses_1/abort", 200, "true");
    State idle = h.readyState(folder);
    idle.isStreaming = true;
    idle.streamingStartedAt = h.now;
    makeStore(idle)->send(actions::AbortCurrentSession{}); // nothing selected: nothing changes

    State selected = idle;
    selected.sessions = {chatSession(QStringLiteral("ses_1"), 1, folder)};
    selected.selection = Selection::chat(QStringLiteral("ses_1"));
    // Without an engine, aborting is also a no-op, even with a chat selected.
    State noEngine = selected;
    noEngine.runtimeDescriptor.reset();
    makeStore(noEngine)->send(actions::AbortCurrentSession{});

    auto store = makeStore(selected);
    store->send(actions::AbortCurrentSession{}, [](State& s) { s.stopStreaming(); });
    // Waits up to 20 seconds for the abort effect to finish before counting requests.
    ASSERT_TRUE(store->runUntil([&] { return store->runningEffects() == 0; }, 20000));
    const auto aborts = h.requestsTo("POST", "/session/ses_1/abort");
    ASSERT_EQ(aborts.size(), 1);
    EXPECT_EQ(aborts[0].header("x-opencode-directory"), folder.toUtf8());

    // The engine ends the turn it was told to stop with an "Aborted" error: the user asked for it,
    // so no banner comes up.
    const QJsonObject aborted{{QStringLiteral("name"), QStringLiteral("MessageAbortedError")},
                              {QStringLiteral("data"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Aborted")}}}};
    store->send(sseAction(engineEvent(QStringLiteral("session.error"),
                                      {{QStringLiteral("sessionID"), QStringLiteral("ses_1")}, {QStringLiteral("error"), aborted}})));
    EXPECT_FALSE(store->state().lastError);
}

TEST_F(ChatSending, EditingTheDraftClearsTheBannerUnlessTheTextIsEmpty)
{
    State initial = h.readyState(folder);
    initial.lastError = QStringLiteral("old");
    auto store = makeStore(initial);
    // Setting empty text leaves the state as it was, banner included; any other text, even a
    // space, clears the banner.
    store->send(actions::UpdateChatDraft{QString()});
    store->send(actions::UpdateChatDraft{QStringLiteral(" ")}, [](State& s) {
        s.chatDraft = QStringLiteral(" ");
        s.lastError.reset();
    });
}

} // namespace app_feature_chat_sending_tests
