// The whole road in the real window: the screens the app shows, the live reducer over a private home
// and an in-memory keychain holding a z-ai key, the real engine answering from a scripted model, and
// a user typing into the window. A screenshot of each step goes to screenshots/real-engine-window-*.

#include "Chat/MarkdownTextPart.h"
#include "OnboardingTestSupport.h"
#include "Chat/PastedDataStore.h"
#include "Security/InMemoryKeychain.h"
#include "Shell/AppScreens.h"
#include "Shell/AppStore.h"
#include "Shell/MainWindow.h"
#include "Shell/RootView.h"
#include "Shell/Updater.h"
#include "Sidecar/SidecarAPI.h"
#include "Sidecar/SidecarConfigurationFactory.h"
#include "Sidecar/SidecarSupervisor.h"
#include "State/AppFeatureReducer.h"
#include "State/AppFeatureTestSupport.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include "AsyncTestHelpers.h"
#include "ChildCapabilities.h"
#include "TestModelServer.h"
#include "WidgetScreenshot.h"

#include <QAbstractButton>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <variant>

namespace real_engine_window_tests {

namespace {

// The engine boots in 1 to 2 s alone, in half a minute or more on a machine busy with other engines;
// a scripted turn takes a second or two.
constexpr int engineBootBoundMs = 240'000;
constexpr int turnBoundMs = 180'000;
constexpr int widgetBoundMs = 30'000;

const QString firstPrompt = QStringLiteral("Say hello");
const QString firstAnswer = QStringLiteral("Hello from the scripted model.");
const QString secondPrompt = QStringLiteral("And once more");
const QString secondAnswer = QStringLiteral("Once more, hello.");

class RealEngineWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral(QUELT_TEST_ENGINE_PATH)).isExecutable())
            GTEST_SKIP() << "the engine is not installed (scripts/install-engine.sh)";
        ASSERT_TRUE(dropCapabilitiesForChildren());
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(project));
        ASSERT_TRUE(pastedData->open());
        model.enqueue(
            TestModelServer::Reply::text({QStringLiteral("Hello from "), QStringLiteral("the scripted model.")}, 20));
        model.enqueue(TestModelServer::Reply::text({QStringLiteral("Once more, "), QStringLiteral("hello.")}, 20));

        // As the app left things after onboarding: a folder chosen, the z-ai key in the keychain (a
        // first run has none of it).
        reducer.appPreferencesStore.saveLanguage(AppLanguage::en);
        if (!firstRun) {
            reducer.appPreferencesStore.saveOnboardingCompleted(true);
            reducer.appPreferencesStore.saveWorkspacePath(project);
            reducer.providerKeySync.saveLocal(QStringLiteral("z-ai"), zAiKey);
        }

        ThemeStyle::follow(ui);
        store = std::make_unique<AppStore>(AppFeature::State{}, countingIdleEvents());
        window = std::make_unique<MainWindow>(ui, updater);
        rootView = new RootView(*store, ui, appScreens(choosers(), pastedData), environment());
        window->setRootView(rootView);
        window->show();
    }

    void TearDown() override
    {
        // As the app quits: the effects first, then the window, then the engine.
        if (store)
            store->cancelAll();
        window.reset();
        store.reset();
        try {
            awaitTask(supervisor->stop(), 60'000);
        } catch (...) {
        }
    }

    // The live reducer's clients, kept inside this test: the real engine from the resources (started
    // by a supervisor of its own, its provider pointed at the scripted model), the real event stream,
    // preferences and caches under the private home, keys in memory, no cloud.
    AppFeature::Reducer windowReducer()
    {
        const SidecarBundle bundle = SidecarBundle::at(QFileInfo(QStringLiteral(QUELT_TEST_RESOURCES_DIR)).path(),
                                                       QStringLiteral(QUELT_TEST_RESOURCES_DIR));
        SidecarClient engine;
        engine.makeDefaultConfiguration = [home = home.path(), project = project, bundle,
                                           modelConfig = model.configContent()] {
            SidecarConfigurationFactory::ProcessInfo info{QProcessEnvironment::systemEnvironment(), home, project,
                                                          bundle};
            info.environment.remove(QStringLiteral("QUELT_SIDECAR_EXECUTABLE"));
            SidecarLaunchConfiguration configuration =
                SidecarConfigurationFactory::defaultOpencodeDevelopmentConfiguration(info);
            configuration.startupTimeoutSeconds = engineBootBoundMs / 1000.0;
            configuration.startupRetryBudget = 1;
            configuration.environment[QStringLiteral("OPENCODE_CONFIG_CONTENT")] = QString::fromUtf8(modelConfig);
            return configuration;
        };
        engine.start = [supervisor = supervisor](SidecarLaunchConfiguration configuration, CancellationToken token) {
            return supervisor->start(std::move(configuration), std::move(token));
        };
        engine.stop = [supervisor = supervisor] { return supervisor->stop(); };

        return AppFeature::Reducer{
            .sidecarClient = std::move(engine),
            .cloudServiceClient = CloudServiceClient::test(),
            .eventStream = SidecarEventStream::live(),
            .appPreferencesStore =
                AppPreferencesStore::iniFile(home.path() + QStringLiteral("/.config/QueltCode/QueltCode.conf")),
            .sessionsCacheStore = SessionsCacheStore::inDirectory(home.path() + QStringLiteral("/sessions")),
            .providerKeySync = ProviderKeySync{.store = ProviderKeyLocalStore{.keychain = keychain->asClient()}},
            .now = [] { return QDateTime::currentDateTimeUtc(); },
            .uuid = UuidSource::live(),
        };
    }

    // The reducer, counting the engine's "session.idle" events it takes in.
    AppStore::Reducer countingIdleEvents()
    {
        return [this](AppFeature::State& state, const AppFeature::Action& action) {
            auto effect = reducer(state, action);
            const auto* received = AppFeature::get_if<AppFeature::actions::SseEvent>(&action);
            if (received && received->event.type == QLatin1String("session.idle"))
                ++idleEvents;
            return effect;
        };
    }

    // No panel may open on this road.
    static ComposerChoosers choosers()
    {
        return ComposerChoosers{
            .chooseFiles = [](QWidget*, const QString&) {
                ADD_FAILURE() << "a file panel opened";
                return QList<QUrl>();
            },
            .chooseFolder = [](QWidget*, const QString&) {
                ADD_FAILURE() << "a folder panel opened";
                return std::optional<QString>();
            },
        };
    }

    static RootViewEnvironment environment()
    {
        return RootViewEnvironment{
            .record = [](const QString&, const std::optional<QString>&) {},
            .pasteboard = Pasteboard{[](const QString&) {}},
            .presentDeletionAlert = [](QWidget*, const DeletionAlert&, std::function<void(DeletionAnswer)>) {
                ADD_FAILURE() << "a deletion alert opened";
                return std::function<void()>([] {});
            },
            .clock = Clock::live(),
        };
    }

    std::string dump() const { return store->state().dump().toStdString(); }

    // Whether a text part of `screen` holds exactly `text` and shows exactly that.
    static bool shows(QWidget* screen, const QString& text)
    {
        const QList<MarkdownTextPart*> parts = screen->findChildren<MarkdownTextPart*>();
        return std::any_of(parts.begin(), parts.end(), [&](MarkdownTextPart* part) {
            return part->isVisibleTo(screen) && part->text() == text && part->document()->toPlainText() == text;
        });
    }

    void snapshot(const QString& step)
    {
        QCoreApplication::processEvents();
        EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("real-engine-window-") + step).isEmpty());
    }

    bool firstRun = false;
    PrivateHome home;
    QTemporaryDir root;
    QString project = QDir(root.path()).canonicalPath() + QStringLiteral("/project");
    std::shared_ptr<SidecarSupervisor> supervisor =
        std::make_shared<SidecarSupervisor>(root.filePath(QStringLiteral("opencode.pid")));
    TestModelServer model;
    QString zAiKey = QStringLiteral("zai-test-key-0123456789");
    std::shared_ptr<InMemoryKeychain> keychain = InMemoryKeychain::create();
    AppFeature::Reducer reducer = windowReducer();
    UiContext ui;
    Updater updater{std::nullopt};
    std::shared_ptr<PastedDataStore> pastedData =
        std::make_shared<PastedDataStore>(root.filePath(QStringLiteral("pasted")));
    std::unique_ptr<AppStore> store;
    std::unique_ptr<MainWindow> window;
    RootView* rootView = nullptr;
    // The engine's "session.idle" events the store has taken in. A turn is over only then: after the
    // reply completes the engine reports the session busy once more while it finishes its own work,
    // and the composer sends nothing while the chat is busy.
    int idleEvents = 0;
};

TEST_F(RealEngineWindow, APromptTypedOnTheWelcomeScreenIsAnsweredAndTheChatGoesOnInTheSameSession)
{
    ASSERT_TRUE(waitUntil([&] { return rootView->welcomeScreen() != nullptr; }, widgetBoundMs));
    const QPointer<QWidget> welcome = rootView->welcomeScreen();
    auto* starting = welcome->findChild<QWidget*>(QStringLiteral("welcome-engine-starting"));
    auto* welcomeInput = welcome->findChild<QPlainTextEdit*>(QStringLiteral("welcome-chat-input"));
    auto* welcomeSend = welcome->findChild<QAbstractButton*>(QStringLiteral("welcome-chat-send-button"));
    ASSERT_TRUE(starting && welcomeInput && welcomeSend);
    snapshot(QStringLiteral("1-starting"));

    ASSERT_TRUE(waitUntil([&] { return starting->isHidden() || store->state().lastError; }, engineBootBoundMs))
        << dump();
    ASSERT_EQ(store->state().lastError, std::nullopt) << dump();
    ASSERT_TRUE(store->state().sidecarReady);
    EXPECT_FALSE(welcomeSend->isEnabled()) << "nothing to send yet";
    snapshot(QStringLiteral("2-ready"));

    QTest::keyClicks(welcomeInput, firstPrompt);
    ASSERT_TRUE(waitUntil([&] { return welcomeSend->isEnabled(); }, widgetBoundMs)) << dump();
    snapshot(QStringLiteral("3-typed"));
    const int idleEventsBeforeFirst = idleEvents;
    QTest::keyClick(welcomeInput, Qt::Key_Return);
    snapshot(QStringLiteral("4-sent"));

    const auto chatShown = [&] { return rootView->chatScreen() && rootView->chatScreen()->isVisible(); };
    ASSERT_TRUE(waitUntil([&] { return chatShown() || store->state().lastError; }, turnBoundMs)) << dump();
    ASSERT_TRUE(chatShown()) << dump();
    QWidget* chat = rootView->chatScreen();
    auto* chatInput = chat->findChild<QPlainTextEdit*>(QStringLiteral("chat-input"));
    auto* chatSend = chat->findChild<QAbstractButton*>(QStringLiteral("chat-send-button"));
    auto* chatStop = chat->findChild<QAbstractButton*>(QStringLiteral("chat-abort-button"));
    ASSERT_TRUE(chatInput && chatSend && chatStop);
    const auto answered = [&](const QString& answer, int idleEventsBefore) {
        return idleEvents > idleEventsBefore && shows(chat, answer) && !store->state().isStreaming
               && !chatSend->isHidden() && chatStop->isHidden();
    };

    ASSERT_TRUE(waitUntil([&] { return answered(firstAnswer, idleEventsBeforeFirst) || store->state().lastError; },
                          turnBoundMs))
        << dump();
    ASSERT_TRUE(answered(firstAnswer, idleEventsBeforeFirst)) << dump();
    EXPECT_TRUE(shows(chat, firstPrompt));
    EXPECT_FALSE(welcome->isVisible());
    ASSERT_TRUE(store->state().selection.has_value());
    const QString sessionID = store->state().selection->sessionID;
    snapshot(QStringLiteral("5-answered"));

    QTest::keyClicks(chatInput, secondPrompt);
    ASSERT_TRUE(waitUntil([&] { return chatSend->isEnabled(); }, widgetBoundMs)) << dump();
    snapshot(QStringLiteral("6-second-typed"));
    const int idleEventsBeforeSecond = idleEvents;
    QTest::keyClick(chatInput, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return answered(secondAnswer, idleEventsBeforeSecond) || store->state().lastError; },
                          turnBoundMs))
        << dump();
    ASSERT_TRUE(answered(secondAnswer, idleEventsBeforeSecond)) << dump();
    EXPECT_EQ(chatInput->toPlainText(), QString());
    EXPECT_TRUE(shows(chat, firstAnswer));
    EXPECT_TRUE(shows(chat, secondPrompt));
    ASSERT_TRUE(store->state().selection.has_value());
    EXPECT_EQ(store->state().selection->sessionID, sessionID);
    snapshot(QStringLiteral("7-second-answered"));

    // The key from the keychain reached the provider.
    const QList<TestHttpServer::Request> modelRequests = model.requests();
    ASSERT_FALSE(modelRequests.isEmpty());
    EXPECT_EQ(modelRequests.last().header("Authorization"), "Bearer " + zAiKey.toUtf8());

    // The same session: the model got the first exchange as the history of the second turn.
    ASSERT_EQ(model.turnRequests().size(), 2);
    const QByteArray secondTurn = QJsonDocument(model.turnRequests().at(1)).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(secondTurn.contains(firstPrompt.toUtf8())) << secondTurn.toStdString();
    EXPECT_TRUE(secondTurn.contains(firstAnswer.toUtf8())) << secondTurn.toStdString();

    // And the engine lists it in the project folder.
    ASSERT_TRUE(store->state().runtimeDescriptor.has_value());
    const std::vector<OCSession> listed =
        awaitTask(SidecarAPI::listSessions(*store->state().runtimeDescriptor, project, 20, {}), 60'000);
    const auto session =
        std::find_if(listed.begin(), listed.end(), [&](const OCSession& s) { return s.id == sessionID; });
    ASSERT_NE(session, listed.end());
    EXPECT_EQ(session->directory, std::optional<QString>(project));
}

} // namespace

namespace {

// A new user's first run: a fresh home, nothing stored, onboarding still to do.
class RealEngineFirstRun : public RealEngineWindow {
protected:
    RealEngineFirstRun() { firstRun = true; }
};

} // namespace

TEST_F(RealEngineFirstRun, OnboardingWithAKeyAndNoFolderEndsAtARunningEngineWithoutARelaunch)
{
    ASSERT_TRUE(waitUntil([&] { return rootView->screen() == RootView::Screen::onboarding; }, widgetBoundMs));
    auto* onboarding = qobject_cast<OnboardingView*>(rootView->onboardingScreen());
    ASSERT_TRUE(onboarding);
    onboardingtest::goToProviders(*onboarding);
    onboardingtest::typeKey(*onboarding, QStringLiteral("z-ai"), zAiKey);
    onboardingtest::settle(*onboarding);
    snapshot(QStringLiteral("first-run-1-keys"));
    onboardingtest::click(onboardingtest::primary(*onboarding));

    ASSERT_TRUE(waitUntil([&] { return rootView->welcomeScreen() && rootView->welcomeScreen()->isVisible(); },
                          widgetBoundMs))
        << dump();
    QWidget* welcome = rootView->welcomeScreen();
    auto* starting = welcome->findChild<QWidget*>(QStringLiteral("welcome-engine-starting"));
    ASSERT_TRUE(starting);
    // What the welcome screen says is true: either the start is under way or it is over.
    EXPECT_TRUE(store->state().sidecarStarting || store->state().sidecarReady) << dump();
    EXPECT_EQ(starting->isVisible(), store->state().sidecarStarting && !store->state().sidecarReady);
    snapshot(QStringLiteral("first-run-2-starting"));

    ASSERT_TRUE(waitUntil([&] { return store->state().sidecarReady || store->state().lastError; }, engineBootBoundMs))
        << dump();
    ASSERT_TRUE(store->state().sidecarReady) << dump();
    EXPECT_EQ(store->state().lastError, std::nullopt);
    EXPECT_TRUE(starting->isHidden());
    EXPECT_TRUE(supervisor->pid().has_value());
    EXPECT_TRUE(store->state().workspacePath.isEmpty());
    snapshot(QStringLiteral("first-run-3-ready"));
}

} // namespace real_engine_window_tests
