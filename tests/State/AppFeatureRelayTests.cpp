// The relay against the test cloud and the test engine: registration and the snapshot, what a
// pulled inbox item may do, and that sign-out silences the relay.

#include "AppFeatureCloudTestSupport.h"

#include "State/AppFeature+Relay.h"

#include "TestEngineServer.h"

#include "Sidecar/SidecarAPI.h"

#include <QFileInfo>

namespace app_feature_relay_tests {

using namespace AppFeature;
using namespace cloud_service_test;

namespace {

// Builds the compact JSON body of a pull reply. Each body becomes one item with id "i1", "i2", …
// and seq 1, 2, … (seq is raised before use), direction "prompt" and a fixed createdAt. The
// top-level sessionId is a placeholder; the cursor is the value the relay is expected to keep. For
// example, pullAnswer(7, …) is followed by RelayPollCursorUpdated{s1, 7}.
QByteArray pullAnswer(qint64 cursor, const QStringList& bodies)
{
    QJsonArray items;
    int seq = 0;
    for (const QString& body : bodies) {
        ++seq;
        items.append(QJsonObject{{"id", QStringLiteral("i%1").arg(seq)}, {"seq", seq}, {"dir", "prompt"},
                                 {"body", body}, {"createdAt", 1.5}});
    }
    return QJsonDocument(QJsonObject{{"sessionId", "ignored"}, {"cursor", cursor}, {"items", items}})
        .toJson(QJsonDocument::Compact);
}

// Ties a signed-in cloud harness, a fake engine server and a temporary project folder together.
// state() gives a ready state in that folder, and store() builds a store whose reducer logs every
// action.
struct RelayFixture {
    CloudReducerHarness h;
    TestEngineServer engine;
    QTemporaryDir folder;
    // Initialised from folder, which is declared earlier and so already exists. The canonical form
    // is used because a temporary path may run through a symlink and then differ from
    // folder.path().
    QString project = QDir(folder.path()).canonicalPath();
    // Every action the store reduced, in order.
    std::shared_ptr<std::vector<Action>> reduced = std::make_shared<std::vector<Action>>();

    // A signed-in, sidecar-ready state in English with two chats of the project: s1 titled
    // "First", and s2 with no title.
    State state()
    {
        State state;
        state.language = AppLanguage::en;
        state.workspacePath = project;
        state.setCloudContext(h.signedInContext());
        state.runtimeDescriptor = engine.descriptor();
        state.sidecarReady = true;
        OCSession one;
        one.id = QStringLiteral("s1");
        one.title = QStringLiteral("First");
        one.directory = project;
        OCSession two;
        two.id = QStringLiteral("s2");
        two.directory = project;
        state.sessions = {one, two};
        return state;
    }

    // The wrapping lambda shares the reduced vector with the fixture through the shared_ptr. Every
    // action, including those fed back by effects, is logged before the harness reducer runs, so
    // reducedOf can still see actions the store was told not to assert.
    std::unique_ptr<CloudTestStore> store(State initial)
    {
        return std::make_unique<CloudTestStore>(
            std::move(initial),
            [reducer = h.reducer(), reduced = reduced](State& s, const Action& action) {
                reduced->push_back(action);
                return reducer(s, action);
            },
            h.clock.clock());
    }

    // Copies, in order, every logged action that holds the Case alternative. Tests use it to count
    // or compare actions that passed while exhaustiveness was off.
    template <class Case>
    std::vector<Case> reducedOf() const
    {
        std::vector<Case> found;
        for (const Action& action : *reduced)
            if (const auto* value = AppFeature::get_if<Case>(&action))
                found.push_back(*value);
        return found;
    }
};

// Puts s1 in an already-registered state, with desktop token desk-1, cursor 5 and polling on. s2
// is left without a token or cursor.
State relaying(State state)
{
    state.relayDesktopTokensBySession.insert(QStringLiteral("s1"), QStringLiteral("desk-1"));
    state.relayCursorsBySession.insert(QStringLiteral("s1"), 5);
    state.relayPollingActive = true;
    return state;
}

} // namespace

TEST(AppFeatureRelay, RegistrationKeepsTheTokenAndPushesTheSnapshotWithTheRelayTokenAlone)
{
    RelayFixture f;
    // The register reply names session "other", yet RelayRegistered below carries s1. The token is
    // kept under the session that was asked for, not the one the reply names.
    f.h.cloud.cloud.respond("POST", "v1/relay/register", R"({"sessionId":"other","desktopToken":"desk-1"})");
    f.h.cloud.cloud.respond("GET", "v1/relay/pull", pullAnswer(0, {}));
    f.h.cloud.cloud.respond("POST", "v1/relay/push", R"({"id":"p1","seq":1,"dir":"status","createdAt":2})");
    f.engine.answerJson("GET", "/session/s1/message", 200, "[]");
    State state = f.state();
    // Only s1 is kept, so exactly one registration is attempted.
    state.sessions = {state.sessions.first()};
    auto store = f.store(state);

    // EnableRelay marks s1 as tried at once, before any reply arrives.
    store->send(actions::EnableRelay{}, [](State& s) { s.relayRegistrationTried = {QStringLiteral("s1")}; });
    // On registration the token is stored under s1, the cursor starts at 0 and polling switches
    // on. The last argument is the wait limit in milliseconds.
    store->receive(actions::RelayRegistered{QStringLiteral("s1"), QStringLiteral("desk-1")},
                   [](State& s) {
                       s.relayDesktopTokensBySession.insert(QStringLiteral("s1"), QStringLiteral("desk-1"));
                       s.relayCursorsBySession.insert(QStringLiteral("s1"), 0);
                       s.relayPollingActive = true;
                   },
                   20'000);
    // Once registered, the relay publishes the snapshot and starts the poll loop.
    store->receive(actions::RelayPublishSnapshot{QStringLiteral("s1")});
    store->receive(actions::RelayPollTick{});
    // From here on, actions and state changes that are not asserted may pass.
    store->setExhaustive(false);
    // The snapshot text carries title "First" and an empty messages array because the engine
    // answered "[]" for s1's messages.
    store->receive(actions::RelayPushStatus{QStringLiteral("s1"),
                                            QStringLiteral(R"({"type":"snapshot","sessionID":"s1","title":"First","messages":[]})")},
                   {}, 20'000);
    // Waits until the push actually reaches the cloud, not just until the action is reduced.
    ASSERT_TRUE(store->runUntil([&] { return f.h.cloud.cloud.requestCount("POST", "v1/relay/push") == 1; }, 20'000));
    store->skipInFlightEffects();

    const auto registration = f.h.cloud.requestsTo("v1/relay/register").first();
    // Whole-object equality, so the registration body holds exactly these four members and nothing
    // more.
    EXPECT_EQ(QJsonDocument::fromJson(registration.body).object(),
              (QJsonObject{{"sessionId", "s1"}, {"sessionTitle", "First"}, {"deviceName", "Mac"},
                           {"projectName", QFileInfo(f.project).fileName()}}));
    const auto pushed = f.h.cloud.requestsTo("v1/relay/push").first();
    // Pushes are authorised by the relay token alone; no bearer authorization header goes with
    // them.
    EXPECT_EQ(pushed.header("x-relay-token"), QByteArray("desk-1"));
    EXPECT_FALSE(pushed.hasHeader("authorization"));
    EXPECT_EQ(QJsonDocument::fromJson(pushed.body).object().value("dir").toString(), QStringLiteral("status"));
    const auto pulled = f.h.cloud.requestsTo("v1/relay/pull").first();
    // The first pull starts from cursor 0, the value set on registration, and it also carries no
    // authorization header.
    EXPECT_EQ(pulled.rawQuery, QByteArray("cursor=0"));
    EXPECT_FALSE(pulled.hasHeader("authorization"));
}

TEST(AppFeatureRelay, ARefusedRegistrationIsTriedOncePerSessionPerConnectionAndSaidOnce)
{
    RelayFixture f;
    // Every registration attempt is refused with 401.
    f.h.cloud.cloud.fail("POST", "v1/relay/register", 401, "unauthorized");
    auto store = f.store(f.state());
    const auto registrations = [&] { return f.h.cloud.cloud.requestCount("POST", "v1/relay/register"); };
    // Waits for one failure per session, s1 and s2.
    const auto bothRefused = [](CloudTestStore& s) {
        s.receive<actions::RelayRegisterFailed>({}, 20'000);
        s.receive<actions::RelayRegisterFailed>({}, 20'000);
    };

    // Both sessions are tried; of the two failures the banner says one: closed after the first, it
    // stays closed through the second.
    store->send(actions::EnableRelay{}, [](State& s) {
        // Both sessions are marked tried in a single step.
        s.relayRegistrationTried = {QStringLiteral("s1"), QStringLiteral("s2")};
    });
    store->setExhaustive(false);
    store->receive<actions::RelayRegisterFailed>({}, 20'000);
    const std::optional<QString> said = store->state().lastError;
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->startsWith(QStringLiteral("Relay: "))) << said->toStdString();
    // The user closes the banner between the two failures, and the second failure must not reopen
    // it.
    store->send(actions::ClearError{});
    store->receive<actions::RelayRegisterFailed>({}, 20'000);
    EXPECT_FALSE(store->state().lastError);
    // Both failures were still reduced, even though only one banner showed.
    EXPECT_EQ(f.reducedOf<actions::RelayRegisterFailed>().size(), 2u);

    // Every later list load asks again: nothing goes to the cloud, the closed banner stays closed.
    for (int i = 0; i < 3; ++i)
        store->send(actions::EnableRelay{});
    // Both sessions are already in relayRegistrationTried, so the repeated EnableRelay calls start
    // no effect and feed back no action.
    EXPECT_EQ(store->runningEffects(), 0);
    EXPECT_EQ(store->pendingReceived(), 0u);
    EXPECT_EQ(registrations(), 2);
    EXPECT_FALSE(store->state().lastError);

    // A new connection to the engine's stream tries each session once more, and says so once more.
    store->send(actions::SseDisconnected{});
    store->send(actions::SseConnected{});
    store->send(actions::EnableRelay{});
    bothRefused(*store);
    EXPECT_EQ(registrations(), 4);
    EXPECT_TRUE(store->state().lastError && store->state().lastError->startsWith(QStringLiteral("Relay: ")));
    store->skipInFlightEffects(); // the reconnect wait

    // Never over an error the banner already shows.
    State failedChat = f.state();
    failedChat.lastError = QStringLiteral("The chat failed");
    auto second = f.store(failedChat);
    second->setExhaustive(false);
    second->send(actions::EnableRelay{});
    bothRefused(*second);
    EXPECT_EQ(second->state().lastError, QStringLiteral("The chat failed"));
}

TEST(AppFeatureRelay, APulledTextBecomesAPromptAndOnlyKnownRepliesToAskedRequestsAreHonoured)
{
    RelayFixture f;
    // The engine takes the relayed prompt with 204 and no body.
    f.engine.answerJson("POST", "/session/s1/prompt_async", 204, "");
    f.engine.answerJson("POST", "/permission/r2/reply", 200, "true");
    // Seven inbox items: a text item, an approval for r2, an approval for the never-asked r9, an
    // r3 approval with an unknown reply word, one with a numeric reply, one with no type, and a
    // body that is not JSON. Only the first two may have any effect.
    f.h.cloud.cloud.respond("GET", "v1/relay/pull",
                            pullAnswer(7, {
                                              R"({"type":"text","text":"hi"})",
                                              R"({"type":"approval","requestId":"r2","reply":"once"})",
                                              R"({"type":"approval","requestId":"r9","reply":"once"})",
                                              R"({"type":"approval","requestId":"r3","reply":"later"})",
                                              R"({"type":"approval","requestId":"r3","reply":7})",
                                              R"({"requestId":"r3"})",
                                              R"(not json)",
                                          }));
    State state = relaying(f.state());
    // r2 belongs to s2, a chat that is not open; r3 was asked too; r9 never.
    state.askedPermissions = {{QStringLiteral("r2"), {QStringLiteral("s2"), f.project}},
                              {QStringLiteral("r3"), {QStringLiteral("s1"), f.project}}};
    auto store = f.store(state);
    store->setExhaustive(false);

    // One tick pulls s1 from cursor 5 and then stores the reply's cursor 7.
    store->send(actions::RelayPollTick{});
    store->receive(actions::RelayPollCursorUpdated{QStringLiteral("s1"), 7},
                   [](State& s) { EXPECT_EQ(s.relayCursorsBySession.value(QStringLiteral("s1")), 7); }, 20'000);
    EXPECT_EQ(f.h.cloud.requestsTo("v1/relay/pull").first().rawQuery, QByteArray("cursor=5"));

    // Out of the seven items, exactly one prompt results, for s1.
    EXPECT_EQ(f.reducedOf<actions::RelayPromptReceived>(),
              (std::vector<actions::RelayPromptReceived>{{QStringLiteral("s1"), QStringLiteral("hi")}}));
    // r2 is approved once even though its chat s2 is not open, because the asked entry records its
    // chat and folder. r9 and every malformed r3 item give no approval.
    EXPECT_EQ(f.reducedOf<actions::ApprovePermission>(),
              (std::vector<actions::ApprovePermission>{{QStringLiteral("r2"), OCPermissionReply::once}}));
    // Waits until the prompt has reached the engine, since the assertions on its body below read
    // the engine's request log.
    ASSERT_TRUE(store->runUntil(
        [&] {
            for (const auto& request : f.engine.requests())
                if (request.path == "/session/s1/prompt_async")
                    return true;
            return false;
        },
        20'000));
    EXPECT_FALSE(store->state().isStreaming); // not the open chat
    for (const auto& request : f.engine.requests()) {
        if (request.path == "/session/s1/prompt_async") {
            EXPECT_TRUE(request.body.contains("\"text\":\"hi\"")) << request.body.toStdString();
        }
    }
    store->skipInFlightEffects();
}

// The chat and folder are remembered with the asked id, so the approval finds its folder even once
// no prompt list holds the request any more.
TEST(AppFeatureRelay, ARelayedApprovalGoesToTheFolderTheChatAskedIn)
{
    // One row per way the app can know r5 was asked. In both rows the chat s_elsewhere is absent
    // from every session list.
    struct Row {
        const char* name;
        bool askedByEvent; // else only remembered as asked
    };
    const Row rows[] = {
        {"asked while this folder is open", true},
        {"its prompt already gone (the user's own reply was refused)", false},
    };
    // Each row builds its own fixture and engine, so requests from the first row cannot satisfy
    // the second.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RelayFixture f;
        // A second real folder plays the folder the chat asked in.
        QTemporaryDir otherFolder;
        const QString other = QDir(otherFolder.path()).canonicalPath();
        f.engine.answerJson("POST", "/permission/r5/reply", 200, "true");
        // This approval has no reply member, and the test still expects it to lead to
        // PermissionReplied for r5.
        f.h.cloud.cloud.respond("GET", "v1/relay/pull", pullAnswer(8, {R"({"type":"approval","requestId":"r5"})"}));
        State start = relaying(f.state());
        // In this row r5 is only remembered in askedPermissions, together with s_elsewhere and the
        // other folder.
        if (!row.askedByEvent)
            start.askedPermissions = {{QStringLiteral("r5"), {QStringLiteral("s_elsewhere"), other}}};
        auto store = f.store(start);
        store->setExhaustive(false);

        // A chat of another folder asks while this folder is open; no list of this app holds that chat.
        if (row.askedByEvent) {
            // In this row the engine event, tagged with the other folder, is what records r5 as
            // asked. The parse result is dereferenced, so the event must parse.
            const QByteArray asked = TestEngineServer::event(
                QStringLiteral("permission.asked"),
                {{"id", "r5"}, {"sessionID", "s_elsewhere"}, {"permission", "bash"}, {"patterns", QJsonArray{"ls"}}},
                other);
            store->send(actions::SseEvent{*SidecarEvent::parse(asked)});
        }
        store->send(actions::RelayPollTick{});
        store->receive(actions::PermissionReplied{QStringLiteral("r5")}, {}, 20'000);

        const auto replies = f.engine.requests();
        const auto reply = std::find_if(replies.begin(), replies.end(),
                                        [](const auto& r) { return r.path == "/permission/r5/reply"; });
        ASSERT_NE(reply, replies.end());
        // The reply is sent with the other folder in the directory header, percent-decoded here,
        // rather than the open workspace.
        EXPECT_EQ(QUrl::fromPercentEncoding(reply->header(SidecarAPI::directoryHeader)), other);
        // Once answered, r5 is gone from both the pending prompts and the asked map.
        EXPECT_TRUE(store->state().pendingPrompts.isEmpty());
        EXPECT_TRUE(store->state().askedPermissions.isEmpty());
        store->skipInFlightEffects();
    }
}

TEST(AppFeatureRelay, AfterSignOutNoPullReachesTheCloud)
{
    RelayFixture f;
    // Every pull answers cursor 3 with no items.
    f.h.cloud.cloud.respond("GET", "v1/relay/pull", pullAnswer(3, {}));
    auto store = f.store(relaying(f.state()));

    store->send(actions::RelayPollTick{});
    store->receive(actions::RelayPollCursorUpdated{QStringLiteral("s1"), 3},
                   [](State& s) { s.relayCursorsBySession.insert(QStringLiteral("s1"), 3); }, 20'000);
    // After each pull, the loop waits on exactly one sleep of the test clock before the next tick.
    ASSERT_TRUE(store->runUntil([&] { return f.h.clock.pendingSleeps() == 1; }, 20'000));
    // Advancing the clock by 2000 ms is enough to end that wait and fire the second tick.
    f.h.clock.advance(2000);
    store->receive(actions::RelayPollTick{}, {}, 20'000);
    store->receive(actions::RelayPollCursorUpdated{QStringLiteral("s1"), 3}, {}, 20'000);
    ASSERT_TRUE(store->runUntil([&] { return f.h.clock.pendingSleeps() == 1; }, 20'000));
    EXPECT_EQ(f.h.cloud.cloud.requestCount("GET", "v1/relay/pull"), 2);

    // Sign-out clears the relay tokens, cursors and polling flag at once, together with the engine
    // and session state.
    store->send(actions::SignOut{}, [](State& s) {
        s.sidecarReady = false;
        s.runtimeDescriptor.reset();
        s.sessions.clear();
        s.relayDesktopTokensBySession.clear();
        s.relayCursorsBySession.clear();
        s.relayPollingActive = false;
    });
    // SignedOut then drops the cloud context.
    store->receive(actions::SignedOut{},
                   [](State& s) {
                       s.authStatus = AuthStatus::signedOut;
                       s.setCloudContext(std::nullopt);
                   },
                   20'000);
    // Moves well past any poll interval and gives the store 300 ms to act. The runUntil predicate
    // never holds, so it simply runs for that time.
    f.h.clock.advance(6000);
    store->runUntil([] { return false; }, 300);
    // Still two pulls and no sleep left, so the loop ended with the sign-out.
    EXPECT_EQ(f.h.cloud.cloud.requestCount("GET", "v1/relay/pull"), 2);
    EXPECT_EQ(f.h.clock.pendingSleeps(), 0);

    // A tick that still arrives finds the relay off.
    store->send(actions::RelayPollTick{});
    // Here the relay is already off.
    EXPECT_EQ(store->runningEffects(), 0);
}

TEST(AppFeatureRelay, ASnapshotLeavesOutAMissingTitleAndKeepsItsMemberOrder)
{
    OCMessage message;
    message.info.id = QStringLiteral("m1");
    message.info.sessionID = QStringLiteral("s1");
    message.info.role = QStringLiteral("user");
    // With no title given, the snapshot is built with no title member.
    const QString json = makeRelaySnapshotJSON(QStringLiteral("s1"), std::nullopt, {message});
    // The prefix is compared as text because member order is lost once parsed: QJsonObject keeps
    // its keys sorted.
    EXPECT_TRUE(json.startsWith(QStringLiteral(R"({"type":"snapshot","sessionID":"s1","messages":[{)"))) << json.toStdString();
    const QJsonObject parsed = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_FALSE(parsed.contains("title"));
    // Each message is embedded exactly as json::toJson gives it.
    EXPECT_EQ(parsed.value("messages").toArray().first().toObject(), json::toJson(message).toObject());
}

} // namespace app_feature_relay_tests
