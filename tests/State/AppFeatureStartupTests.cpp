/*
 * Drives the start-up Task action through a test store and checks its results. It covers what the
 * action loads from stored preferences and session caches, which stored folders it clears, which
 * cloud context it picks, and how it launches the engine. The fixtures share one harness reducer
 * whose preferences are written before each store is built, so every Task reads what the test
 * stored. The engine tests swap the reducer's sidecar client for a recording or gated one over a
 * local test engine server. They then compare the received actions with the recorded launch
 * configuration. The last test gates two overlapping starts and a key change, and shows that only
 * one engine survives, launched with the new key.
 */
#include "AppFeatureTestSupport.h"

#include "Models/SidecarBootstrapError.h"
#include "Persistence/AuthSessionStore.h"
#include "State/AppFeature+Startup.h"
#include "TestEngineServer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace app_feature_startup_tests {

using namespace AppFeature;

namespace {

OCSession session(const QString& id, std::optional<double> created, std::optional<QString> directory = std::nullopt)
{
    OCSession s;
    s.id = id;
    // The time is set only when a creation time is given. A session built with {} has no time at
    // all, which is how the ordering tests get an untimed session.
    if (created) {
        OCTime time;
        time.created = created;
        s.time = time;
    }
    s.directory = std::move(directory);
    return s;
}

// A project folder the path rules accept: a canonical folder of its own under the temp folder.
struct ProjectFolder {
    QTemporaryDir root;
    // This member is declared after root, so the temporary folder exists when its path is read.
    // The path is canonical, so it equals the normalized form that start-up keeps.
    QString path = QDir(root.path()).canonicalPath();
};

struct StartupTest : ::testing::Test {
    AppFeatureHarness harness;
    TestClock clock;
    Reducer reducer = harness.reducer();
    // This is a reference into this fixture's reducer, so it must stay declared after reducer.
    // Anything saved through it before a store is built is what Task loads.
    AppPreferencesStore& preferences = reducer.appPreferencesStore;
};

TEST_F(StartupTest, FirstLaunchLoadsDefaultsAndStartsNothing)
{
    CapturedLog log;
    // Nothing is stored, and the Task send has no mutation closure, so start-up must leave every
    // field of a default State untouched.
    AppFeatureTestStore store(State{}, reducer, clock.clock());
    // Every field start-up writes already holds its default.
    store.send(actions::Task{});
    EXPECT_TRUE(log.contains(QStringLiteral("[QueltCode] starting local OpenCode shell")));
    // Start-up writes no workspace path when none was stored.
    EXPECT_EQ(preferences.loadWorkspacePath(), std::nullopt);
}

TEST_F(StartupTest, StoredPreferencesAndCachedListsAreLoaded)
{
    ProjectFolder project, other;
    preferences.saveLanguage(AppLanguage::en);
    preferences.saveDeveloperMode(true);
    // The surrounding spaces and the trailing slash are stripped, so the stored value loads as
    // project.path.
    preferences.saveWorkspacePath(QStringLiteral("  ") + project.path + QStringLiteral("/  "));
    // There are four entries. The trailing-slash copy of project collapses into project, and "/"
    // is dropped, which leaves project and other in their stored order.
    preferences.saveRecentWorkspaces({project.path, project.path + QStringLiteral("/"), QStringLiteral("/"), other.path});
    preferences.saveRecentLocalDirectories({other.path});
    preferences.savePermissionMode(QStringLiteral("manual"));
    // The cache is saved out of order. It loads sorted newest first, with the untimed session
    // last: new (30), old (10), untimed.
    reducer.sessionsCacheStore.save(project.path, {session(QStringLiteral("old"), 10), session(QStringLiteral("untimed"), {}),
                                                   session(QStringLiteral("new"), 30)});
    reducer.sessionsCacheStore.save(other.path, {session(QStringLiteral("elsewhere"), 5)});

    AppFeatureTestStore store(State{}, reducer, clock.clock());
    store.send(actions::Task{}, [&](State& s) {
        s.language = AppLanguage::en;
        s.developerMode = true;
        s.workspacePath = project.path;
        s.recentWorkspaces = {project.path, other.path};
        s.recentLocalDirectories = {other.path};
        s.cachedSessionsByWorkspace = {
            {project.path, {session(QStringLiteral("new"), 30), session(QStringLiteral("old"), 10),
                            session(QStringLiteral("untimed"), {})}},
            {other.path, {session(QStringLiteral("elsewhere"), 5)}},
        };
        // The visible session list is the cached list of the stored workspace folder.
        s.sessions = {session(QStringLiteral("new"), 30), session(QStringLiteral("old"), 10),
                      session(QStringLiteral("untimed"), {})};
        // The stored text "manual" is parsed into the enum value.
        s.permissionMode = PermissionMode::manual;
    });
}

TEST_F(StartupTest, RecentFoldersKeepTheFirstFiveCanonicalOnes)
{
    std::vector<std::unique_ptr<ProjectFolder>> folders;
    QStringList stored;
    // Six folders are stored, with the second one repeated with a trailing slash, so seven entries
    // are saved. The repeat collapses into the second folder, and only the first five are kept, so
    // the sixth folder is dropped.
    for (int i = 0; i < 6; ++i) {
        folders.push_back(std::make_unique<ProjectFolder>());
        stored << folders.back()->path;
        if (i == 1)
            stored << folders.back()->path + QStringLiteral("/"); // the same folder again
    }
    preferences.saveRecentWorkspaces(stored);
    AppFeatureTestStore store(State{}, reducer, clock.clock());
    store.send(actions::Task{}, [&](State& s) {
        for (int i = 0; i < 5; ++i)
            s.recentWorkspaces << folders[std::size_t(i)]->path;
    });
}

TEST_F(StartupTest, AStoredFolderThatIsNoLongerAcceptedIsCleared)
{
    struct Case {
        QString stored;
        std::optional<QString> afterwards;
    };
    // Each stored path the rules reject (the home folder, the root, a relative path, a cloud URL,
    // and a folder that does not exist) is replaced by an empty string, not removed.
    const Case cases[] = {
        {QDir::homePath(), QString()},
        {QStringLiteral("/"), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("cloud://workspace/1"), QString()},
        {QStringLiteral("/workspace/app"), QString()},
        {QString(), QString()}, // an empty stored path stays as it is
    };
    // All cases share the fixture's reducer, so each save overwrites the path left by the previous
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        preferences.saveWorkspacePath(c.stored);
        AppFeatureTestStore store(State{}, reducer, clock.clock());
        store.send(actions::Task{});
        EXPECT_EQ(preferences.loadWorkspacePath(), c.afterwards);
    }
}

TEST_F(StartupTest, AnUnknownPermissionModeIsLoggedAndTheDefaultKept)
{
    struct Case {
        QString stored;
        bool logged;
    };
    // An unknown mode is logged once by its stored text. An empty stored value counts as unset and
    // is not logged at all.
    for (const Case& c : {Case{QStringLiteral("turbo"), true}, Case{QString(), false}}) {
        SCOPED_TRACE(c.stored.toStdString());
        preferences.savePermissionMode(c.stored);
        CapturedLog log;
        AppFeatureTestStore store(State{}, reducer, clock.clock());
        store.send(actions::Task{});
        EXPECT_EQ(log.startingWith(QStringLiteral("[QueltCode] ignoring unknown permission mode: ")),
                  c.logged ? QStringList{QStringLiteral("[QueltCode] ignoring unknown permission mode: turbo")}
                           : QStringList{});
    }
}

TEST_F(StartupTest, StartUpWithoutASignInClearsWhateverTheStateHeld)
{
    // The incoming state holds a signed-out status, a message, a cloud context and a snapshot.
    // Task replaces the status, and the message, context and snapshot are all cleared.
    State initial;
    initial.authStatus = AuthStatus::signedOut;
    initial.authMessage = QStringLiteral("Signed out.");
    initial.setCloudContext(reducer.cloudServiceClient.makeDefaultContext());
    initial.cloudSnapshot = CloudDashboardSnapshot{};
    AppFeatureTestStore store(initial, reducer, clock.clock());
    store.send(actions::Task{}, [](State& s) {
        s.authStatus = AuthStatus::authenticated;
        s.authMessage.reset();
        s.setCloudContext(std::nullopt);
        s.cloudSnapshot.reset();
    });
}

// ---- the cloud context at start-up ----------------------------------------------------------------

CloudDashboardContext contextWithToken(std::optional<QString> token, QString user = QStringLiteral("local-user"))
{
    // This is the test client's default context, with only the user and the access token replaced.
    CloudDashboardContext context = CloudServiceClient::test().makeDefaultContext();
    context.userID = std::move(user);
    context.accessToken = std::move(token);
    return context;
}

TEST(AppFeatureStartupCloudContext, TheEnvironmentTokenWinsAndTheStoredSignInFillsIn)
{
    struct Case {
        const char* name;
        std::optional<QString> environmentToken;
        std::optional<QString> storedToken;
        bool environmentFails;
        std::optional<QString> expectedToken;
    };
    // Precedence: a non-empty environment token, then a non-empty stored token, then no token. An
    // empty string counts as absent. When both factories throw, the expected result is also no
    // token.
    const Case cases[] = {
        {"environment token", QStringLiteral("env-token"), QStringLiteral("stored-token"), false, QStringLiteral("env-token")},
        {"stored sign-in", std::nullopt, QStringLiteral("stored-token"), false, QStringLiteral("stored-token")},
        {"empty environment token", QString(), QStringLiteral("stored-token"), false, QStringLiteral("stored-token")},
        {"neither", std::nullopt, std::nullopt, false, std::nullopt},
        {"empty everywhere", QString(), QString(), false, std::nullopt},
        {"unusable environment", std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudServiceClient cloud = CloudServiceClient::test();
        // Both factories throw in the failing case, so startupCloudContext is expected to return
        // without the exception escaping.
        cloud.makeDefaultContext = [c] {
            if (c.environmentFails)
                throw CloudAPIError::invalidURL(QStringLiteral("not a url"));
            return contextWithToken(c.environmentToken);
        };
        cloud.makeStoredContext = [c] {
            if (c.environmentFails)
                throw CloudAPIError::invalidURL(QStringLiteral("not a url"));
            return contextWithToken(c.storedToken, QStringLiteral("user-1"));
        };
        const auto context = startupCloudContext(cloud);
        // No context and a context without a token compare the same here. Only the chosen token is
        // checked.
        EXPECT_EQ(context ? context->accessToken : std::nullopt, c.expectedToken);
    }
}

// The live facade over a keychain holding a sign-in from an earlier run.
TEST(AppFeatureStartupCloudContext, ASignInStoredByAnEarlierRunIsRestoredWithoutARequest)
{
    auto keychain = InMemoryKeychain::create();
    CloudServiceClient::Dependencies dependencies = CloudServiceClient::Dependencies::live();
    // These are live dependencies with an in-memory keychain and a fixed clock. The base URL
    // points at a local port, so the test depends on no outside server.
    dependencies.keychain = keychain->asClient();
    const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    dependencies.now = [now] { return now; };
    dependencies.processInfo = [] {
        return CloudServiceConfigurationFactory::ProcessInfo{{{QStringLiteral("QUELT_CLOUD_BASE_URL"),
                                                               QStringLiteral("http://127.0.0.1:9")}}};
    };
    CloudTokenSet stored;
    stored.userID = QStringLiteral("user-7");
    stored.provider = QStringLiteral("magic-link");
    stored.accessToken = QStringLiteral("stored-access");
    stored.refreshToken = QStringLiteral("stored-refresh");
    stored.issuedAt = now.addDays(-1);
    // The access token is still valid for a day, so the restore can use it as stored.
    stored.accessTokenExpiresAt = now.addDays(1);
    stored.refreshTokenExpiresAt = now.addDays(30);
    // The tokens are saved through the token store into the in-memory keychain, as an earlier run
    // would have left them.
    dependencies.tokenStore().save(stored);

    AppFeatureHarness harness;
    Reducer reducer = harness.reducer();
    reducer.cloudServiceClient = CloudServiceClient::live(dependencies);
    TestClock clock;
    AppFeatureTestStore store(State{}, reducer, clock.clock());
    store.send(actions::Task{}, [&](State& s) {
        // The expected context is the live default context carrying the stored user and access
        // token.
        CloudDashboardContext context = reducer.cloudServiceClient.makeDefaultContext();
        context.userID = QStringLiteral("user-7");
        context.accessToken = QStringLiteral("stored-access");
        s.setCloudContext(context);
    });
}

// ---- the engine start -------------------------------------------------------------------------------

struct EngineStartTest : StartupTest {
    PrivateHome home;
    TestEngineServer engine;
    RecordingSidecarClient sidecar;

    void SetUp() override
    {
        engine.setEventStreamGreeting(std::nullopt);
        // Every launch configuration is recorded, and each start answers with the descriptor of
        // the local test engine server.
        reducer.sidecarClient = sidecar.client(engine.descriptor());
        // Onboarding is stored as complete, so Task goes on to start the engine.
        preferences.saveOnboardingCompleted(true);
    }

    // This is the most recent launch. It is valid only after at least one start has been recorded.
    const SidecarLaunchConfiguration& launched() const { return sidecar.records->starts.back(); }
};

TEST_F(EngineStartTest, OnboardingDoneStartsTheEngineWithTheKeychainKeysAndTheProfile)
{
    // The keys are saved through a reducer the harness builds anew. They are expected to be
    // visible to the fixture's reducer through the shared keychain.
    harness.reducer().providerKeySync.saveLocal(QStringLiteral("z-ai"), QStringLiteral("zai-secret"));
    harness.reducer().providerKeySync.saveLocal(QStringLiteral("exa"), QStringLiteral("exa-secret"));
    preferences.saveDeveloperMode(true);
    // The launch defaults carry a key of their own; the profile's wins.
    reducer.sidecarClient.makeDefaultConfiguration = [] {
        SidecarLaunchConfiguration configuration = SidecarClient::test().makeDefaultConfiguration();
        configuration.environment[QStringLiteral("ZHIPU_API_KEY")] = QStringLiteral("from-defaults");
        configuration.environment[QStringLiteral("KEPT")] = QStringLiteral("yes");
        return configuration;
    };

    AppFeatureTestStore store(State{}, reducer, clock.clock());
    store.skipInFlightEffects();
    // Task raises sidecarStarting along with the flags it loads, before the launch finishes.
    store.send(actions::Task{}, [](State& s) {
        s.hasCompletedOnboarding = true;
        s.developerMode = true;
        s.sidecarStarting = true;
    });
    // SidecarStarted stores the descriptor, marks the engine ready and clears the starting flag.
    store.receive(actions::SidecarStarted{engine.descriptor()}, [&](State& s) {
        s.runtimeDescriptor = engine.descriptor();
        s.sidecarReady = true;
        s.sidecarStarting = false;
    });
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });

    ASSERT_EQ(sidecar.records->starts.size(), 1u);
    const auto& environment = launched().environment;
    EXPECT_EQ(environment.at(QStringLiteral("ZHIPU_API_KEY")), QStringLiteral("zai-secret"));
    EXPECT_EQ(environment.at(QStringLiteral("QUELT_EXA_API_KEY")), QStringLiteral("exa-secret"));
    // A provider with no stored key gets no variable at all, not an empty one.
    EXPECT_EQ(environment.count(QStringLiteral("QUELT_GEMINI_API_KEY")), 0u);
    EXPECT_EQ(environment.at(QStringLiteral("KEPT")), QStringLiteral("yes"));
    EXPECT_EQ(environment.at(QStringLiteral("OPENCODE_CONFIG")), home.profilePath() + QStringLiteral("/opencode.json"));
    // No folder: the engine works in its profile folder, which is written.
    EXPECT_EQ(launched().workingDirectory, home.profilePath());
    EXPECT_TRUE(QFileInfo(home.profilePath() + QStringLiteral("/opencode.json")).isFile());
    EXPECT_TRUE(QFileInfo(home.profilePath() + QStringLiteral("/AGENTS.developer.md")).isFile());
    // No folder: no session list is asked for.
    EXPECT_TRUE(engine.waitForEventStream());
    for (const auto& request : engine.requests())
        EXPECT_FALSE(request.path.startsWith("/session")) << request.path.toStdString();
}

TEST_F(EngineStartTest, WithAFolderTheEngineWorksThereAndItsSessionsAreListed)
{
    ProjectFolder project;
    preferences.saveWorkspacePath(project.path);
    // The test engine answers the session list with one session created at time 5.
    engine.answerJson("GET", "/session", 200, R"([{"id":"ses_1","time":{"created":5}}])");

    StubbedActions<actions::SessionsLoaded> stubs(reducer);
    AppFeatureTestStore store(State{}, stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    store.setExhaustive(false);
    store.send(actions::Task{});
    store.receive<actions::SidecarStarted>();
    // SessionsLoaded carries the parsed session together with the folder it belongs to.
    store.receive(actions::SessionsLoaded{{session(QStringLiteral("ses_1"), 5)}, project.path});
    EXPECT_EQ(launched().workingDirectory, project.path);

    const auto lists = [&] {
        QList<TestEngineServer::Request> found;
        // Only authorized requests to the session list are counted. Exactly one is expected, and
        // it asks for at most 20 sessions.
        for (const auto& request : engine.authorizedRequests())
            if (request.path == "/session")
                found << request;
        return found;
    }();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists[0].rawQuery.contains("limit=20")) << lists[0].rawQuery.toStdString();
}

TEST_F(EngineStartTest, EveryFailureOfTheStartEndsInOneSidecarFailed)
{
    struct Case {
        const char* name;
        std::function<void(SidecarClient&)> breakIt;
        QString message;
    };
    // Two failure points are covered: building the launch configuration and launching the process.
    // Each carries its own error.
    const auto launchFailed = SidecarBootstrapError::processLaunchFailed(QStringLiteral("no such file"));
    const auto noFolder = SidecarBootstrapError::workspaceNotFound(QStringLiteral("/nowhere"));
    const Case cases[] = {
        {"launch configuration",
         [noFolder](SidecarClient& client) {
             // The throw happens when the configuration is built, before any launch is attempted.
             client.makeDefaultConfiguration = [noFolder]() -> SidecarLaunchConfiguration { throw noFolder; };
         },
         noFolder.description()},
        {"launch",
         [launchFailed](SidecarClient& client) {
             client.start = [launchFailed](SidecarLaunchConfiguration, CancellationToken) -> QCoro::Task<SidecarRuntimeDescriptor> {
                 throw launchFailed;
                 // This co_return makes the lambda a coroutine. The throw then surfaces when the
                 // start task is awaited, not when start is called.
                 co_return SidecarRuntimeDescriptor{};
             };
         },
         launchFailed.description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case breaks a copy of the reducer, so the fixture's reducer stays intact for the
        // next case.
        Reducer failing = reducer;
        c.breakIt(failing.sidecarClient);
        State initial;
        initial.lastError = QStringLiteral("earlier");
        CapturedLog log;
        AppFeatureTestStore store(initial, failing, clock.clock());
        store.send(actions::Task{}, [](State& s) {
            s.hasCompletedOnboarding = true;
            s.sidecarStarting = true;
        });
        // The error's description replaces the earlier lastError, and the starting flag is
        // cleared.
        store.receive(actions::SidecarFailed{c.message}, [&](State& s) {
            s.lastError = c.message;
            s.sidecarStarting = false;
        });
        EXPECT_TRUE(log.contains(QStringLiteral("[QueltCode] sidecar failed: ") + c.message));
    }
}

// ---- the engine's results -----------------------------------------------------------------------

TEST_F(EngineStartTest, SidecarStartedAfterOnboardingCreatesTheFirstChatOnce)
{
    CapturedLog log;
    State initial;
    initial.shouldCreateFirstSessionAfterOnboarding = true;
    initial.isSwitchingWorkspace = true;
    initial.lastError = QStringLiteral("earlier");
    StubbedActions<actions::CreateNewSession> stubs(reducer);
    AppFeatureTestStore store(initial, stubs.reducer(), clock.clock());
    store.skipInFlightEffects();
    SidecarRuntimeDescriptor descriptor = engine.descriptor();
    // A descriptor without a pid is still accepted as a started engine.
    descriptor.pid.reset();
    // The first start after onboarding clears the switching flag, the earlier error and the
    // first-chat flag, and marks the engine ready.
    store.send(actions::SidecarStarted{descriptor}, [&](State& s) {
        s.runtimeDescriptor = descriptor;
        s.sidecarReady = true;
        s.isSwitchingWorkspace = false;
        s.lastError.reset();
        s.shouldCreateFirstSessionAfterOnboarding = false;
    });
    // Because the flag was set, exactly one CreateNewSession follows the start.
    store.receive(actions::CreateNewSession{});
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });
    EXPECT_TRUE(log.contains(QStringLiteral("[QueltCode] sidecar ready at ") + descriptor.baseURL.toString()));

    // The flag is cleared: the next start creates nothing.
    store.send(actions::SidecarStarted{descriptor});
    store.receive(actions::SseConnected{});
    EXPECT_EQ(stubs.count<actions::CreateNewSession>(), 1);
}

TEST_F(EngineStartTest, SidecarFailedClearsTheEngineAndShowsTheMessageAsItCame)
{
    State initial;
    initial.sidecarReady = true;
    initial.isSwitchingWorkspace = true;
    initial.runtimeDescriptor = engine.descriptor();
    // The streaming state is started at the harness's time, so the test can check that
    // SidecarFailed stops it.
    initial.startStreaming(harness.now);
    AppFeatureTestStore store(initial, reducer, clock.clock());
    // The message is stored as it came, with no prefix added.
    store.send(actions::SidecarFailed{QStringLiteral("Engine exited")}, [](State& s) {
        s.sidecarReady = false;
        s.isSwitchingWorkspace = false;
        s.runtimeDescriptor.reset();
        s.stopStreaming();
        s.lastError = QStringLiteral("Engine exited");
    });
}

// ---- overlapping starts -------------------------------------------------------------------------

// An engine client over a pretend supervisor: one engine at a time, starts wait until the test lets
// them finish, a stop ends the engine, and the keys each engine was launched with are kept.
struct GatedSupervisor {
    struct Shared {
        // Each waiting start keeps its cancellation token and the event that releases it.
        std::vector<std::pair<CancellationToken, std::shared_ptr<AsyncEvent>>> pendingStarts;
        std::vector<QString> runningKeys; // the engines alive now, by the z-ai key they got
        // This counts real launches. A start released while an engine is already running does not
        // add one.
        int launches = 0;
    };
    // The state is held behind a shared pointer, so the client's lambdas and the test see the same
    // data.
    std::shared_ptr<Shared> d = std::make_shared<Shared>();
    SidecarRuntimeDescriptor descriptor;

    SidecarClient client() const
    {
        SidecarClient client = SidecarClient::test();
        client.start = [d = d, descriptor = descriptor](SidecarLaunchConfiguration configuration,
                                                        CancellationToken token) {
            return start(d, descriptor, std::move(configuration), std::move(token));
        };
        // A stop empties the running list, so the next released start counts as a new launch.
        client.stop = [d = d]() -> QCoro::Task<> {
            d->runningKeys.clear();
            co_return;
        };
        return client;
    }

    static QCoro::Task<SidecarRuntimeDescriptor> start(std::shared_ptr<Shared> d, SidecarRuntimeDescriptor descriptor,
                                                       SidecarLaunchConfiguration configuration, CancellationToken token)
    {
        auto released = std::make_shared<AsyncEvent>();
        d->pendingStarts.emplace_back(token, released);
        // Cancelling also sets the event. A called-off start then wakes and throws
        // CancellationError instead of waiting for releaseAll.
        token.onCancel([released] { released->set(); });
        co_await *released;
        if (token.isCancelled())
            throw CancellationError();
        // The supervisor hands back the engine already running.
        if (d->runningKeys.empty()) {
            ++d->launches;
            d->runningKeys.push_back(configuration.environment[QStringLiteral("ZHIPU_API_KEY")]);
        }
        co_return descriptor;
    }

    void releaseAll() const
    {
        // The list is moved out before any event is set. Starts queued while these resume land in
        // a fresh list and wait for the next releaseAll.
        auto pending = std::move(d->pendingStarts);
        // A moved-from vector is valid but unspecified, so it is cleared explicitly.
        d->pendingStarts.clear();
        for (auto& [token, released] : pending)
            released->set();
    }
};

TEST_F(EngineStartTest, StartsAndAKeyChangeArrivingTogetherLeaveOneEngineWithTheNewKey)
{
    GatedSupervisor supervisor{.descriptor = engine.descriptor()};
    reducer.sidecarClient = supervisor.client();
    reducer.providerKeySync.saveLocal(QStringLiteral("z-ai"), QStringLiteral("old-key"));

    State initial;
    initial.hasCompletedOnboarding = true;
    AppFeatureTestStore store(initial, reducer, clock.clock());
    store.skipInFlightEffects();

    // Two starts (a folder switch, a sign-in) read the old key; the key changes while both boot.
    store.send(actions::RestartSidecarAfterProviderKeysChanged{}, [](State& s) { s.sidecarStarting = true; });
    store.send(actions::RestartSidecarAfterProviderKeysChanged{});
    ASSERT_EQ(supervisor.d->pendingStarts.size(), 2u);
    reducer.providerKeySync.saveLocal(QStringLiteral("z-ai"), QStringLiteral("new-key"));
    // The new key is saved before ProviderKeysChanged is sent, so any start made after this reads
    // the new key.
    store.send(actions::ProviderKeysChanged{});
    supervisor.releaseAll();
    // The called-off starts report nothing; the restart comes once the stop is done.
    store.receive(actions::RestartSidecarAfterProviderKeysChanged{});
    // Only the start of the new restart is waiting. The two earlier starts were cancelled, and
    // releasing them launched nothing.
    ASSERT_EQ(supervisor.d->pendingStarts.size(), 1u);
    supervisor.releaseAll();
    store.receive(actions::SidecarStarted{engine.descriptor()}, [&](State& s) {
        s.runtimeDescriptor = engine.descriptor();
        s.sidecarReady = true;
        s.sidecarStarting = false;
    });
    store.receive(actions::SseConnected{}, [](State& s) { s.sseConnected = true; });

    // Only one engine was ever launched, and it runs with the new key.
    EXPECT_EQ(supervisor.d->launches, 1);
    EXPECT_EQ(supervisor.d->runningKeys, std::vector<QString>{QStringLiteral("new-key")});
}

} // namespace

} // namespace app_feature_startup_tests
