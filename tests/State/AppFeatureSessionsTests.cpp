/*
 * Tests the sessions side of the app reducer against a fake engine. It covers loading and caching
 * chat lists per folder, selecting chats across folders, creating and deleting chats, and dropping
 * late results that belong to another chat or folder. Each test sends actions to an AppTestStore,
 * with a closure that states the expected change, and awaits actions fed back by effects with a 20
 * s limit. Persisted caches are read back through the harness reducer's stores to check what a
 * relaunch would see.
 */
#include "AppFeatureTestSupport.h"

#include "State/AppFeature+Sessions.h"

#include <QFile>

#include <gtest/gtest.h>

namespace app_feature_sessions_tests {

using namespace AppFeature;

namespace {

class Sessions : public ::testing::Test {
protected:
    EngineChatHarness h;
    // Initialised after h, which is declared first, so the harness's project folder already
    // exists.
    QString folder = h.project();

    // The store uses the harness reducer and clock. The tests read sessionsCacheStore and
    // appPreferencesStore through h.reducer() after the store runs, so they depend on every call
    // reaching the same stores.
    std::unique_ptr<AppTestStore> makeStore(State state)
    {
        return std::make_unique<AppTestStore>(std::move(state), h.reducer(), h.clock.clock());
    }
};

// Turns a QList into the vector json::encode takes, giving the body of the engine's GET /session
// reply.
QByteArray listJson(const QList<OCSession>& sessions)
{
    return json::encode(std::vector<OCSession>(sessions.begin(), sessions.end()));
}

} // namespace

TEST(SessionsNextSibling, IsTheNextThenThePreviousThenNone)
{
    const QList<QString> ids{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The next id wins; the last id falls back to the one before. A sole id, an absent id and an
    // empty list give nullopt, and the function also works for a list of int.
    EXPECT_EQ(resolveNextSiblingID(ids, QStringLiteral("b")), QStringLiteral("c"));
    EXPECT_EQ(resolveNextSiblingID(ids, QStringLiteral("c")), QStringLiteral("b"));
    EXPECT_EQ(resolveNextSiblingID(QList<QString>{QStringLiteral("a")}, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(resolveNextSiblingID(ids, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(resolveNextSiblingID(QList<int>{}, 1), std::nullopt);
}

TEST_F(Sessions, ALoadedListIsSortedNewestFirstWithoutSubAgentsAndCached)
{
    const OCSession undatedA = chatSession(QStringLiteral("u1"), std::nullopt, folder);
    const OCSession old = chatSession(QStringLiteral("old"), 100, folder);
    const OCSession undatedB = chatSession(QStringLiteral("u2"), std::nullopt, folder);
    const OCSession newer = chatSession(QStringLiteral("new"), 300, folder);
    const OCSession tie = chatSession(QStringLiteral("tie"), 100, folder);
    OCSession subAgent = chatSession(QStringLiteral("sub"), 400, folder);
    subAgent.parentID = QStringLiteral("new");
    auto store = makeStore(h.readyState(folder));

    // The expected order is newer (300), then old and tie (both 100, kept in arrival order), then
    // the undated u1 and u2, also in arrival order. The sub-agent, having a parentID, is dropped,
    // and the cached copy equals the shown list.
    store->send(actions::SessionsLoaded{{undatedA, old, subAgent, undatedB, newer, tie}, folder}, [&](State& s) {
        s.sessions = {newer, old, tie, undatedA, undatedB};
        s.cachedSessionsByWorkspace.insert(folder, s.sessions);
    });
    EXPECT_EQ(h.reducer().sessionsCacheStore.load(folder), (std::vector<OCSession>{newer, old, tie, undatedA, undatedB}));

    // An empty list is stored as empty rather than leaving the previous list on disk.
    store->send(actions::SessionsLoaded{{}, folder}, [&](State& s) {
        s.sessions.clear();
        s.cachedSessionsByWorkspace.insert(folder, {});
    });
    EXPECT_TRUE(h.reducer().sessionsCacheStore.load(folder).empty());
}

TEST_F(Sessions, ALateListMadeForAnotherFolderIsDropped)
{
    const QString previous = h.project(QStringLiteral("previous"));
    State initial = h.readyState(folder);
    const OCSession here = chatSession(QStringLiteral("here"), 1, folder);
    initial.sessions = {here};
    auto store = makeStore(initial);
    // The action names no folder of its own, and its only session lives in previous. No state
    // change is expected, and nothing is persisted for the open folder.
    store->send(actions::SessionsLoaded{{chatSession(QStringLiteral("there"), 2, previous)}});
    EXPECT_TRUE(h.reducer().sessionsCacheStore.load(folder).empty());
}

TEST_F(Sessions, SelectingAChatOfAnotherFolderSwitchesThereFirstAndKeepsTheComposer)
{
    const QString other = h.project(QStringLiteral("other"));
    // theirs has no directory; it belongs to other only through other's cached list.
    const OCSession theirs = chatSession(QStringLiteral("theirs"), 5, std::nullopt);
    h.reducer().sessionsCacheStore.save(other, {theirs});
    State initial = h.readyState(folder);
    initial.runtimeDescriptor.reset(); // nothing loads without an engine
    initial.sidecarReady = false;
    initial.authStatus = AuthStatus::signedOut; // and no engine is started
    const OCSession mine = chatSession(QStringLiteral("mine"), 1, folder);
    initial.sessions = {mine};
    initial.cachedSessionsByWorkspace.insert(other, {theirs});
    initial.chatDraft = QStringLiteral("keep me");
    auto store = makeStore(initial);

    // Selecting switches to other first. The open folder's list is cached under folder, other's
    // cached list becomes the session list, and the draft is left as it was.
    store->send(actions::SelectChat{QStringLiteral("theirs")}, [&](State& s) {
        s.cachedSessionsByWorkspace.insert(folder, {mine});
        s.workspacePath = other;
        s.recentWorkspaces = {other};
        s.recentLocalDirectories = {other};
        s.sessions = {theirs};
        s.selection = Selection::chat(QStringLiteral("theirs"));
    });
    // The switch persists the new workspace path.
    EXPECT_EQ(h.reducer().appPreferencesStore.loadWorkspacePath(), other);
    EXPECT_EQ(h.reducer().sessionsCacheStore.load(folder), std::vector<OCSession>{mine});
}

TEST_F(Sessions, SelectingLoadsTheChatAndALateLoadForThePreviousChatIsDropped)
{
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    // The first chat's message load never gets an answer, so it stays in flight until it is
    // cancelled.
    h.engine.answer("GET", "/session/first/message", silent);
    h.engine.answerJson("GET", "/session/second/message", 200, "[]");
    State initial = h.readyState(folder);
    initial.sessions = {chatSession(QStringLiteral("first"), 2, folder), chatSession(QStringLiteral("second"), 1, folder)};
    auto store = makeStore(initial);

    store->send(actions::SelectChat{QStringLiteral("first")},
                [](State& s) { s.selection = Selection::chat(QStringLiteral("first")); });
    // Waits until that load has reached the engine, so the second selection has a running request
    // to cancel.
    ASSERT_TRUE(h.engine.waitForRequests(1, 20000));
    store->send(actions::SelectChat{QStringLiteral("second")},
                [](State& s) { s.selection = Selection::chat(QStringLiteral("second")); });
    store->receive(actions::MessagesLoaded{QStringLiteral("second"), {}, std::nullopt}, {}, 20000);
    // The first chat's load was cancelled: nothing of it runs or arrives any more (the re-reads of
    // the pending prompts that each selection starts end on their own).
    EXPECT_TRUE(store->runUntil([&] { return store->runningEffects() == 0; }, 20000));
    // Exactly one load of the second chat, sent with the open folder in the directory header.
    const auto loads = h.requestsTo("GET", "/session/second/message");
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].header("x-opencode-directory"), folder.toUtf8());
}

TEST_F(Sessions, ACreatedSessionIsSelectedOnceAndKeepsOnlyThePendingPrompt)
{
    const OCSession existing = chatSession(QStringLiteral("ses_1"), 10, folder);
    OCMessage pending;
    pending.info.id = QStringLiteral("user-pending-1");
    pending.info.role = QStringLiteral("user");
    OCMessage confirmed;
    confirmed.info.id = QStringLiteral("msg_1");
    State initial = h.readyState(folder);
    initial.sessions = {existing};
    // One confirmed message and one optimistic prompt while streaming.
    initial.messages = {confirmed, pending};
    initial.isStreaming = true;
    initial.streamingStartedAt = h.now;
    initial.shouldAutoSendPromptAfterOnboarding = true;
    // A draft of whitespace only counts as blank.
    initial.chatDraft = QStringLiteral(" \n");
    auto store = makeStore(initial);

    // A created session that is already listed is not added a second time. It becomes the
    // selection, only the pending prompt survives in messages, and the onboarding flag drops
    // without sending.
    store->send(actions::SessionCreated{existing, folder, std::nullopt}, [&](State& s) {
        s.selection = Selection::chat(QStringLiteral("ses_1"));
        s.messages = {pending};
        s.cachedSessionsByWorkspace.insert(folder, {existing});
        s.shouldAutoSendPromptAfterOnboarding = false; // a blank draft is not sent
    });
    const OCSession fresh = chatSession(QStringLiteral("ses_2"), 20, folder);
    // StartNewChat clears the selection, messages and draft and stops streaming.
    store->send(actions::StartNewChat{}, [](State& s) {
        s.selection.reset();
        s.messages.clear();
        s.chatDraft.clear();
        s.stopStreaming();
    });
    // A new session goes to the front, keeping newest first.
    store->send(actions::SessionCreated{fresh, folder, std::nullopt}, [&](State& s) {
        s.sessions = {fresh, existing};
        s.cachedSessionsByWorkspace.insert(folder, {fresh, existing});
        s.selection = Selection::chat(QStringLiteral("ses_2"));
    });
}

TEST_F(Sessions, TheCreatedSessionSendsThePromptOnboardingParked)
{
    h.engine.answer("POST", "/session/ses_1/prompt_async", TestHttpServer::text(204, ""));
    const OCSession created = chatSession(QStringLiteral("ses_1"), 10, folder);
    State initial = h.readyState(folder);
    initial.shouldAutoSendPromptAfterOnboarding = true;
    initial.chatDraft = QStringLiteral("Build a todo app");
    auto store = makeStore(initial);
    store->setExhaustive(false);
    // Creating the session clears the parked flag, and its effect feeds back SendChatDraft.
    store->send(actions::SessionCreated{created, folder, std::nullopt}, [](State& s) { s.shouldAutoSendPromptAfterOnboarding = false; });
    store->receive(actions::SendChatDraft{}, [](State& s) { s.chatDraft.clear(); });
    // The engine's 204 ends in PromptSent for the new chat and its folder.
    store->receive(actions::PromptSent{QStringLiteral("ses_1"), folder}, {}, 20000);
}

TEST_F(Sessions, DeletingPicksTheNextSibling)
{
    struct Case {
        const char* name;
        QString selected;  // "" for none
        QString deleting;
        QStringList remaining; // the engine's list after the deletion
        std::optional<QString> next;
    };
    const Case cases[] = {
        {"middle selects the one after", QStringLiteral("b"), QStringLiteral("b"), {"a", "c"}, QStringLiteral("c")},
        {"last selects the one before", QStringLiteral("c"), QStringLiteral("c"), {"a", "b"}, QStringLiteral("b")},
        {"next gone from the new list", QStringLiteral("b"), QStringLiteral("b"), {"a"}, std::nullopt},
        {"another chat stays selected", QStringLiteral("a"), QStringLiteral("c"), {"a", "b"}, std::nullopt},
        {"nothing selected", QString(), QStringLiteral("a"), {"b", "c"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineChatHarness e;
        const QString dir = e.project();
        const auto session = [&](const QString& id) {
            // Creation times a=3, b=2, c=1 keep the list a, b, c in newest-first order.
            const double created = id == QStringLiteral("a") ? 3 : id == QStringLiteral("b") ? 2 : 1;
            return chatSession(id, created, dir, QStringLiteral("Chat ") + id);
        };
        QList<OCSession> after;
        for (const QString& id : c.remaining)
            after.append(session(id));
        // Each case answers the delete, the re-list with the remaining chats, and message loads
        // for either possible next selection.
        e.engine.answerJson("DELETE", "/session/" + c.deleting.toUtf8(), 200, "true");
        e.engine.answerJson("GET", "/session", 200, listJson(after));
        e.engine.answerJson("GET", "/session/c/message", 200, "[]");
        e.engine.answerJson("GET", "/session/b/message", 200, "[]");
        State initial = e.readyState(dir);
        initial.sessions = {session(QStringLiteral("a")), session(QStringLiteral("b")), session(QStringLiteral("c"))};
        if (!c.selected.isEmpty())
            initial.selection = Selection::chat(c.selected);
        AppTestStore store(initial, e.reducer(), e.clock.clock());

        // RequestDeleteChat only opens the confirmation, with the chat's title.
        store.send(actions::RequestDeleteChat{c.deleting}, [&](State& s) {
            s.pendingDeletion = PendingDeletionTarget::chat(c.deleting, QStringLiteral("Chat ") + c.deleting);
        });
        store.send(actions::ConfirmDeletion{});
        // Computed over the list before deletion, and only when the selected chat is deleted. For
        // example, deleting b from a, b, c gives c. In the "next gone" case that c is absent from
        // the engine's new list {a}, so no SelectChat follows and the selection ends empty.
        const std::optional<QString> next = c.selected == c.deleting
                                                ? resolveNextSiblingID(QList<QString>{"a", "b", "c"}, c.deleting)
                                                : std::nullopt;
        store.receive(actions::SessionDeleted{c.deleting, std::vector<OCSession>(after.begin(), after.end()), next, dir},
                      [&](State& s) {
                          s.pendingDeletion.reset();
                          s.sessions = after;
                          s.cachedSessionsByWorkspace.insert(dir, after);
                          // The deleted selected chat is unselected first; a following SelectChat
                          // may pick the next one.
                          if (c.selected == c.deleting)
                              s.selection.reset();
                      },
                      20000);
        if (c.next) {
            store.receive(actions::SelectChat{*c.next}, [&](State& s) { s.selection = Selection::chat(*c.next); });
            store.receive(actions::MessagesLoaded{*c.next, {}, std::nullopt}, {}, 20000);
            // The selection's re-read of the pending prompts ends on its own (nothing is listed here).
            EXPECT_TRUE(store.runUntil([&] { return store.runningEffects() == 0; }, 20000));
        }
        // The final selection is the next sibling, nothing when the selected chat was deleted
        // without one, or the untouched selection when another chat was deleted.
        EXPECT_EQ(store.state().selection ? store.state().selection->sessionID : QString(),
                  c.next ? *c.next : (c.selected == c.deleting ? QString() : c.selected));
        const auto deletes = e.requestsTo("DELETE", "/session/" + c.deleting.toUtf8());
        // Exactly one delete, sent with the chat's folder in the directory header.
        ASSERT_EQ(deletes.size(), 1);
        EXPECT_EQ(deletes[0].header("x-opencode-directory"), dir.toUtf8());
        // The persisted cache equals the engine's list after the deletion.
        EXPECT_EQ(e.reducer().sessionsCacheStore.load(dir), std::vector<OCSession>(after.begin(), after.end()));
    }
}

TEST_F(Sessions, AChatDeletedJustBeforeLeavingItsFolderStaysGoneFromThatFolder)
{
    const QString folderA = folder;
    const QString folderB = h.project(QStringLiteral("b"));
    const OCSession a1 = chatSession(QStringLiteral("a1"), 2, folderA, QStringLiteral("Doomed"));
    const OCSession a2 = chatSession(QStringLiteral("a2"), 1, folderA);
    const OCSession b1 = chatSession(QStringLiteral("b1"), 1, folderB);
    h.reducer().sessionsCacheStore.save(folderA, {a1, a2});
    h.reducer().sessionsCacheStore.save(folderB, {b1});
    h.engine.answerJson("DELETE", "/session/a1", 200, "true");
    // Folder a lists what is left; folder b's list never comes, so the switch there keeps its cache.
    h.engine.http().setFallback([&](const TestHttpServer::Request& request) {
        TestHttpServer::Response answer = TestHttpServer::json(200, listJson({a2}));
        // Any request not for folder a gets no answer.
        answer.neverAnswer = request.header("x-opencode-directory") != folderA.toUtf8();
        return answer;
    });
    State initial = h.readyState(folderA);
    initial.sessions = {a1, a2};
    initial.cachedSessionsByWorkspace = {{folderA, {a1, a2}}, {folderB, {b1}}};
    auto store = makeStore(initial);

    store->send(actions::RequestDeleteChat{a1.id},
                [&](State& s) { s.pendingDeletion = PendingDeletionTarget::chat(a1.id, a1.title); });
    store->send(actions::ConfirmDeletion{});
    // The switch to folder b happens before the delete's answer arrives.
    store->send(actions::SetWorkspace{folderB}, [&](State& s) {
        s.workspacePath = folderB;
        s.recentWorkspaces = {folderB};
        s.recentLocalDirectories = {folderB};
        s.sessions = {b1};
    });
    // The late deletion names folder a, so it updates only a's cached list; the open list of
    // folder b stays {b1}.
    store->receive(actions::SessionDeleted{a1.id, {a2}, std::nullopt, folderA}, [&](State& s) {
        s.pendingDeletion.reset();
        s.cachedSessionsByWorkspace.insert(folderA, {a2});
    }, 20000);
    EXPECT_EQ(h.reducer().sessionsCacheStore.load(folderA), std::vector<OCSession>{a2}); // a relaunch reads it
    EXPECT_EQ(h.reducer().sessionsCacheStore.load(folderB), std::vector<OCSession>{b1});

    // Back in folder a, before the engine lists it again: the chat stays gone.
    store->send(actions::SetWorkspace{folderA}, [&](State& s) {
        s.workspacePath = folderA;
        s.recentWorkspaces = {folderA, folderB};
        s.recentLocalDirectories = {folderA, folderB};
        // Returning to folder a shows the cached {a2}, without the deleted a1.
        s.sessions = {a2};
    });
    store->receive(actions::SessionsLoaded{{a2}, folderA}, {}, 20000);
}

TEST_F(Sessions, AnotherFoldersChatDeletedFromTheSidebarLeavesThatFoldersList)
{
    const QString other = h.project(QStringLiteral("other"));
    const OCSession theirs = chatSession(QStringLiteral("theirs"), 2, other);
    const OCSession kept = chatSession(QStringLiteral("kept"), 1, other);
    const OCSession mine = chatSession(QStringLiteral("mine"), 1, folder);
    h.reducer().sessionsCacheStore.save(other, {theirs, kept});
    State initial = h.readyState(folder);
    initial.sessions = {mine};
    initial.cachedSessionsByWorkspace = {{other, {theirs, kept}}, {folder, {mine}}};
    auto store = makeStore(initial);

    // The action's list and folder are the open folder's, yet the deleted id also leaves other's
    // cached list, both in state and on disk; the open list stays {mine}.
    store->send(actions::SessionDeleted{theirs.id, {mine}, std::nullopt, folder},
                [&](State& s) { s.cachedSessionsByWorkspace.insert(other, {kept}); });
    EXPECT_EQ(h.reducer().sessionsCacheStore.load(other), std::vector<OCSession>{kept});
}

TEST_F(Sessions, DeletionFailuresAndRefusalsShowTheirBanner)
{
    State noEngine = h.readyState(folder);
    noEngine.runtimeDescriptor.reset();
    auto refused = makeStore(noEngine);
    refused->send(actions::ConfirmDeletion{}); // nothing pending: nothing happens
    refused->send(actions::RequestDeleteChat{QStringLiteral("ghost")},
                  [](State& s) { s.pendingDeletion = PendingDeletionTarget::chat(QStringLiteral("ghost"), std::nullopt); });
    // Without an engine, confirming closes the prompt and shows the "unavailable" banner instead
    // of sending.
    refused->send(actions::ConfirmDeletion{}, [](State& s) {
        s.pendingDeletion.reset();
        s.lastError = QStringLiteral("Deletion is unavailable right now.");
    });

    h.engine.answerJson("DELETE", "/session/ses_1", 500, "{}");
    State initial = h.readyState(folder);
    initial.sessions = {chatSession(QStringLiteral("ses_1"), 1, folder)};
    initial.selection = Selection::chat(QStringLiteral("ses_1"));
    auto store = makeStore(initial);
    // Deleting the selection is forwarded as RequestDeleteChat for the selected chat.
    store->send(actions::RequestDeleteSelection{});
    store->receive(actions::RequestDeleteChat{QStringLiteral("ses_1")}, [](State& s) {
        s.pendingDeletion = PendingDeletionTarget::chat(QStringLiteral("ses_1"), std::nullopt);
    });
    store->send(actions::ConfirmDeletion{});
    // The engine's error is shown with a "Delete failed: " prefix, and the confirmation closes.
    store->receive(actions::DeleteFailed{QStringLiteral("Sidecar returned HTTP 500")}, [](State& s) {
        s.pendingDeletion.reset();
        s.lastError = QStringLiteral("Delete failed: Sidecar returned HTTP 500");
    }, 20000);
    EXPECT_TRUE(h.requestsTo("GET", "/session").isEmpty()); // no list after a failed deletion
}

TEST_F(Sessions, CreatingASessionNeedsAFolderAndAnEngine)
{
    State noFolder = h.readyState(QString());
    // An empty folder is refused before anything is sent.
    makeStore(noFolder)->send(actions::CreateNewSession{}, [](State& s) {
        s.lastError = QStringLiteral("Choose a project folder before starting a chat.");
    });
    State noEngine = h.readyState(folder);
    noEngine.runtimeDescriptor.reset();
    makeStore(noEngine)->send(actions::CreateNewSession{}, [](State& s) {
        s.lastError = QStringLiteral("AI engine is starting. Please wait a moment.");
    });

    h.engine.answerJson("POST", "/session", 503, "{}");
    auto store = makeStore(h.readyState(folder));
    store->send(actions::CreateNewSession{});
    // A failed creation comes back as PromptFailed with no session and the folder, and the banner
    // shows the raw message.
    store->receive(actions::PromptFailed{QStringLiteral("Sidecar returned HTTP 503"), std::nullopt, folder}, [](State& s) {
        s.lastError = QStringLiteral("Sidecar returned HTTP 503");
    }, 20000);
    EXPECT_EQ(h.requestsTo("POST", "/session").at(0).header("x-opencode-directory"), folder.toUtf8());
}

TEST_F(Sessions, SelectingAChatTheEngineStillWorksOnShowsStopAndStopReachesTheEngine)
{
    // A long silent command: the last step's reply is complete, the engine is busy with the next.
    const QString id = QStringLiteral("ses_busy");
    const OCMessage prompt = chatMessage(QStringLiteral("msg_u"), id, QStringLiteral("user"), 1, std::nullopt,
                                         {textPart(QStringLiteral("prt_u"), QStringLiteral("run the tests"))});
    // The step completed at 3, so the timeline alone reads idle; only the busy status shows the
    // engine is still at work.
    const OCMessage step = chatMessage(QStringLiteral("msg_a"), id, QStringLiteral("assistant"), 2, 3);
    h.engine.answerJson("GET", "/session/ses_busy/message", 200,
                        json::serialize(json::toJson(std::vector<OCMessage>{prompt, step})));
    h.engine.answerJson("GET", "/session/status", 200, R"({"ses_busy":{"type":"busy"}})");
    h.engine.answerJson("POST", "/session/ses_busy/abort", 200, "true");
    State initial = h.readyState(folder);
    initial.sessions = {chatSession(id, 1, folder)};
    auto store = makeStore(initial);

    // A busy status turns streaming on, so Stop shows even though the last message is complete.
    store->send(actions::SelectChat{id}, [&](State& s) { s.selection = Selection::chat(id); });
    store->receive(actions::MessagesLoaded{id, {prompt, step}, OCSessionStatus{QStringLiteral("busy")}},
                   [&](State& s) {
                       s.messages = State::Transcript{prompt, step};
                       s.startStreaming(h.now); // Stop shows
                   },
                   20000);
    // The status is read once, with the folder in the directory header.
    const auto loads = h.requestsTo("GET", "/session/status");
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].header("x-opencode-directory"), folder.toUtf8());

    // Abort stops streaming at once, and exactly one abort request reaches the engine.
    store->send(actions::AbortCurrentSession{}, [](State& s) { s.stopStreaming(); });
    ASSERT_TRUE(store->runUntil([&] { return store->runningEffects() == 0; }, 20000));
    EXPECT_EQ(h.requestsTo("POST", "/session/ses_busy/abort").size(), 1);
}

TEST_F(Sessions, AProjectOpenedThroughALinkStaysOneFolder)
{
    // The app keeps the folder as the user chose it; the engine names it resolved.
    const QString real = h.project(QStringLiteral("real"));
    const QString linkPath = QDir(h.projects.path()).filePath(QStringLiteral("link"));
    // Creates a symlink named link that points to real.
    ASSERT_TRUE(QFile::link(real, linkPath));
    const QString linked = *State::canonicalLocalProjectPath(linkPath);
    // The assertion proves that canonicalLocalProjectPath keeps the link's own path rather than
    // resolving it to real.
    ASSERT_NE(linked, real);
    // The engine names sessions with the resolved folder.
    const OCSession chat = chatSession(QStringLiteral("ses_1"), 1, real);
    const OCSession titled = chatSession(QStringLiteral("ses_1"), 1, real, QStringLiteral("Greeting"));
    h.engine.answerJson("GET", "/session/ses_1/message", 200, "[]");
    h.engine.answerJson("GET", "/session/status", 200, "{}");
    h.engine.answerJson("GET", "/session", 200, json::encode(std::vector<OCSession>{titled}));
    State initial = h.readyState(linked);
    initial.sessions = {chat};
    initial.recentWorkspaces = {linked};
    initial.recentLocalDirectories = {linked};
    auto store = makeStore(initial);

    // Selecting its chat switches no folder (no second recent entry, no re-list).
    store->send(actions::SelectChat{chat.id}, [&](State& s) { s.selection = Selection::chat(chat.id); });
    // Selecting the chat loads its messages without a folder switch, even though its directory is
    // real.
    store->receive(actions::MessagesLoaded{chat.id, {}, std::nullopt}, {}, 20000);

    // A session event of the resolved folder re-lists the chats: the new title reaches the list.
    store->send(sseAction(engineEvent(QStringLiteral("session.updated"), {{QStringLiteral("sessionID"), chat.id}}, real)));
    store->receive(actions::SessionsLoaded{{titled}, linked}, [&](State& s) {
        s.sessions = {titled};
        s.cachedSessionsByWorkspace.insert(linked, {titled});
    }, 20000);
}

TEST_F(Sessions, LateResultsStayWithTheChatAndFolderTheyWereMadeFor)
{
    // Folder B is open with chat b1 at work; folder A's chat a1 and chat b2 each had a prompt under way.
    const QString folderA = h.project(QStringLiteral("a"));
    const OCSession a1 = chatSession(QStringLiteral("a1"), 1, folderA);
    const OCSession b1 = chatSession(QStringLiteral("b1"), 2, folder);
    const OCSession b2 = chatSession(QStringLiteral("b2"), 1, folder);
    const OCMessage b1Reply = chatMessage(QStringLiteral("msg_b1"), b1.id, QStringLiteral("assistant"), 5);
    // Each unsent prompt records its chat and folder and starts with no failure.
    const UnsentPrompt promptA{QStringLiteral("fix A"), {}, a1.id, folderA, std::nullopt};
    const UnsentPrompt promptB2{QStringLiteral("fix B2"), {}, b2.id, folder, std::nullopt};
    h.reducer().sessionsCacheStore.save(folderA, {a1});
    State initial = h.readyState(folder);
    initial.sessions = {b1, b2};
    initial.cachedSessionsByWorkspace = {{folderA, {a1}}, {folder, {b1, b2}}};
    initial.selection = Selection::chat(b1.id);
    initial.messages = {b1Reply};
    // b1 is selected and streaming, and neither may be touched by any late result below.
    initial.startStreaming(h.now);
    initial.unsentPrompts = {promptA, promptB2};
    h.reducer().sessionsCacheStore.save(folder, {b1, b2});
    const OCSession createdForA = chatSession(QStringLiteral("a2"), 9, folderA);
    const OCSession createdForB2 = chatSession(QStringLiteral("b3"), 9, folder);

    struct Case {
        const char* name;
        Action late;
        std::function<void(State&)> change; // nothing of chat b1 or of folder B's list may change
    };
    const QString failure = QStringLiteral("Sidecar returned HTTP 500");
    // Each case delivers one late result meant for another chat or folder, and change lists all it
    // may alter.
    const Case cases[] = {
        {"a failed prompt of another folder's chat", actions::PromptFailed{failure, a1.id, folderA},
         [&](State& s) { s.unsentPrompts[0].failure = failure; }},
        {"a failed prompt of another chat", actions::PromptFailed{failure, b2.id, folder},
         [&](State& s) { s.unsentPrompts[1].failure = failure; }},
        {"a prompt another chat's engine accepted", actions::PromptSent{b2.id, folder},
         [&](State& s) { s.unsentPrompts = {promptA}; }},
        {"a session created for another folder", actions::SessionCreated{createdForA, folderA, std::nullopt},
         [&](State& s) { s.cachedSessionsByWorkspace.insert(folderA, {createdForA, a1}); }},
        {"a session created for another chat's prompt", actions::SessionCreated{createdForB2, folder, b2.id},
         [&](State& s) {
             // A session created for b2's prompt is listed in front, and the prompt is re-pointed
             // to it; the selection stays on b1.
             s.sessions = {createdForB2, b1, b2};
             s.cachedSessionsByWorkspace.insert(folder, s.sessions);
             s.unsentPrompts[1].sessionID = createdForB2.id;
         }},
        {"the list after a deletion in another folder", actions::SessionDeleted{a1.id, {}, std::nullopt, folderA},
         [&](State& s) { s.cachedSessionsByWorkspace.insert(folderA, {}); }},
        {"an empty list asked for another folder", actions::SessionsLoaded{{}, folderA}, [](State&) {}},
    };
    // Each case starts from the same initial state, but the disk cache is shared, so it is
    // restored after every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTestStore store(initial, h.reducer(), h.clock.clock());
        store.send(c.late, c.change);
        const auto asVector = [](const QList<OCSession>& list) { return std::vector<OCSession>(list.begin(), list.end()); };
        // For both folders, the persisted list must match what the state holds.
        EXPECT_EQ(h.reducer().sessionsCacheStore.load(folder), asVector(store.state().sessions));
        EXPECT_EQ(h.reducer().sessionsCacheStore.load(folderA), asVector(store.state().cachedSessionsByWorkspace.value(folderA)));
        h.reducer().sessionsCacheStore.save(folderA, {a1});
        h.reducer().sessionsCacheStore.save(folder, {b1, b2});
    }

    // The failed prompt comes back when the user returns to its chat, with why it failed.
    h.engine.answerJson("GET", "/session/b2/message", 200, "[]");
    h.engine.answerJson("GET", "/session/status", 200, "{}");
    AppTestStore store(initial, h.reducer(), h.clock.clock());
    store.send(actions::PromptFailed{failure, b2.id, folder}, [&](State& s) { s.unsentPrompts[1].failure = failure; });
    // Returning to b2 puts its failed prompt back into the draft and shows why it failed. The
    // prompt leaves the unsent list, and b1's streaming indicator stops.
    store.send(actions::SelectChat{b2.id}, [&](State& s) {
        s.selection = Selection::chat(b2.id);
        s.messages.clear();
        s.stopStreaming();
        s.chatDraft = QStringLiteral("fix B2");
        s.lastError = failure;
        s.unsentPrompts = {promptA};
    });
    store.receive(actions::MessagesLoaded{b2.id, {}, std::nullopt}, {}, 20000);
}

} // namespace app_feature_sessions_tests
