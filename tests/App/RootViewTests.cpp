/*
 * Checks how RootView turns app state into screens, banners, sheets, alerts and outgoing actions.
 * Each test builds the view over a RecordingStore, changes its state with `recording.setState`,
 * and then inspects the visible widgets, the actions in `recording.sent` and what the environment
 * wrote into `outside`. The screen factories return bare named widgets and count how often each
 * one is built, so the tests can show that screens are made lazily and then kept. The environment
 * runs on a test clock, so timed behaviour such as the share banner's timeout moves forward only
 * through `clock.advance`. A few tests swap in the real sidebar or the real app screens and save
 * screenshots.
 */
#include "Chat/PastedDataStore.h"
#include "Shell/AppScreens.h"
#include "Shell/RootView.h"
#include "Shell/RootViewErrorBanner.h"
#include "Shell/RootViewSettingsSheet.h"
#include "Shell/RootViewShareBanner.h"
#include "Sidebar/AppSidebar.h"
#include "Sidebar/SidebarHeader.h"
#include "Theme/UiContext.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace root_view_tests {

using namespace AppFeature;

namespace {

// What the view reached outside itself, in order.
struct Outside {
    // Filled by the environment's `record` callback and by the store's respond hook, which adds
    // "send task". Tests compare whole entries, so a record with a detail must match exactly, as
    // in "sidecar-pid 101".
    QStringList records; // "phase" or "phase detail"
    QStringList copied;

    // One entry for each alert the view asked for. It keeps the view's answer callback so a test
    // can answer later, and `closedByView` turns true once the view calls the closer it was handed
    // back.
    struct Alert {
        DeletionAlert alert;
        std::function<void(DeletionAnswer)> answer;
        bool closedByView = false;
    };
    // The entries are shared so that the closer returned to the view and this list point at the
    // same Alert. Clearing the list between rows does not leave the view's closer dangling.
    std::vector<std::shared_ptr<Alert>> alerts;
};

// Every test screen factory returns one of these: a plain widget whose object name is how
// `visibleScreens`, `findChild` and the `objectName` checks find it again.
QWidget* named(const QString& name, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

class RootViewTest : public ::testing::Test {
protected:
    RootViewTest()
    {
        // `task` lands in the same log as the records, so their order shows.
        recording.respond = [this](State&, const Action& action) {
            // Only Task actions are logged here; every other action is visible only through
            // `recording.sent`.
            if (AppFeature::holds_alternative<actions::Task>(action))
                outside.records << QStringLiteral("send task");
        };
    }

    RootViewScreens testScreens()
    {
        // Each factory increments `made` under its own name before building its widget. The tests
        // use these counts to show that a screen is built once, and only when it is first shown.
        return RootViewScreens{
            .signIn = [this](AppStore&, UiContext&, QWidget* parent) { ++made["sign-in"]; return named("sign-in", parent); },
            .onboarding = [this](AppStore&, UiContext&, QWidget* parent) { ++made["onboarding"]; return named("onboarding", parent); },
            .sidebar = [this](AppStore&, UiContext&, QWidget* parent) { ++made["sidebar"]; return named("sidebar", parent); },
            .chat = [this](AppStore&, UiContext&, QWidget* parent) { ++made["chat"]; return named("chat", parent); },
            .welcome = [this](AppStore&, UiContext&, QWidget* parent) { ++made["welcome"]; return named("welcome", parent); },
            .settings =
                [this](AppStore&, UiContext&, std::function<void()> dismiss, QWidget* parent) {
                    ++made["settings"];
                    // Keeps the dismiss callback the view gives the settings content, so a test
                    // can close the sheet the way the content itself would. Each time the sheet is
                    // opened again, this is replaced with the new callback.
                    dismissSettings = std::move(dismiss);
                    return named("settings", parent);
                },
        };
    }

    RootViewEnvironment testEnvironment()
    {
        return RootViewEnvironment{
            .record = [this](const QString& phase, const std::optional<QString>& detail) {
                outside.records << (detail ? phase + QLatin1Char(' ') + *detail : phase);
            },
            .pasteboard = Pasteboard{[this](const QString& text) { outside.copied << text; }},
            .presentDeletionAlert =
                [this](QWidget*, const DeletionAlert& alert, std::function<void(DeletionAnswer)> answered) {
                    // The answer callback is moved into the entry so the test can give the answer
                    // whenever it chooses, even after the view has closed the alert.
                    auto entry = std::make_shared<Outside::Alert>(Outside::Alert{alert, std::move(answered)});
                    outside.alerts.push_back(entry);
                    // The view calls this function to take the alert down; it only sets a flag, so
                    // a test can tell a close done by the view from an answer given by the user.
                    return std::function<void()>([entry] { entry->closedByView = true; });
                },
            .clock = clock.clock(),
        };
    }

    RootView& makeView()
    {
        // Replaces any earlier view. Because the view is built over `recording.store`, every later
        // `setState` reaches it.
        view = std::make_unique<RootView>(recording.store, context, testScreens(), testEnvironment());
        view->resize(1200, 760);
        return *view;
    }

    // The visible screen widgets, by name.
    QStringList visibleScreens() const
    {
        QStringList names;
        // Only the five screen names are checked. The settings content lives in a sheet and is
        // looked up separately.
        for (const char* name : {"sign-in", "onboarding", "sidebar", "chat", "welcome"}) {
            auto* widget = view->findChild<QWidget*>(QLatin1String(name));
            // `isVisible` is false for any widget whose ancestors are hidden, so before `show()`
            // this list is empty.
            if (widget && widget->isVisible())
                names << QLatin1String(name);
        }
        return names;
    }

    QStringList sentNames() const
    {
        QStringList names;
        // The case name of each sent action, in the order it was sent. The deletion answers
        // compare against these names.
        for (const auto& action : recording.sent)
            names << QLatin1String(AppFeature::caseName(action));
        return names;
    }

    // A descriptor for a local engine. The port defaults to 4096, so a test can change the pid
    // alone or the port alone.
    static SidecarRuntimeDescriptor engine(std::optional<qint32> pid, int port = 4096)
    {
        SidecarRuntimeDescriptor descriptor;
        descriptor.hostname = QStringLiteral("127.0.0.1");
        descriptor.port = port;
        descriptor.pid = pid;
        return descriptor;
    }

    TestClock clock;
    // Every test starts with onboarding done; the other fields keep State's defaults unless a test
    // sets them.
    RecordingStore recording{[] {
        State state;
        state.hasCompletedOnboarding = true;
        return state;
    }()};
    UiContext context;
    Outside outside;
    std::map<std::string, int> made;
    // The dismiss callback from the most recent time the settings factory ran.
    std::function<void()> dismissSettings;
    std::unique_ptr<RootView> view;
};

// ---- screen choice ---------------------------------------------------------------------------

struct ScreenRow {
    AuthStatus auth;
    bool onboardingDone;
    bool chatSelected;
    QStringList visible;
};

TEST_F(RootViewTest, ChoosesTheScreenFromSignInOnboardingAndSelection)
{
    const QStringList signIn{QStringLiteral("sign-in")};
    const QStringList welcome{QStringLiteral("sidebar"), QStringLiteral("welcome")};
    const QStringList chat{QStringLiteral("sidebar"), QStringLiteral("chat")};
    // Any status other than authenticated shows sign-in, whatever the onboarding flag or the
    // selection. When authenticated, unfinished onboarding wins even over a selected chat.
    // Otherwise the sidebar is shown with welcome, or with chat when a chat is selected.
    const std::vector<ScreenRow> rows{
        {AuthStatus::restoring, true, false, signIn},
        {AuthStatus::signedOut, true, true, signIn},
        {AuthStatus::sendingMagicLink, false, false, signIn},
        {AuthStatus::awaitingLink, true, false, signIn},
        {AuthStatus::signingInWithPassword, true, false, signIn},
        {AuthStatus::failed, false, true, signIn},
        {AuthStatus::authenticated, false, false, {QStringLiteral("onboarding")}},
        {AuthStatus::authenticated, false, true, {QStringLiteral("onboarding")}},
        {AuthStatus::authenticated, true, false, welcome},
        {AuthStatus::authenticated, true, true, chat},
    };
    RootView& root = makeView();
    root.show();
    // All rows run in order through one view, so each screen made in an earlier row is reused in
    // the later ones; the count check after the loop depends on that.
    for (const ScreenRow& row : rows) {
        recording.setState([&](State& state) {
            state.authStatus = row.auth;
            state.hasCompletedOnboarding = row.onboardingDone;
            state.selection = row.chatSelected ? std::optional(Selection::chat(QStringLiteral("ses_1"))) : std::nullopt;
        });
        EXPECT_EQ(visibleScreens(), row.visible)
            << "auth " << static_cast<int>(row.auth) << ", onboarding done " << row.onboardingDone << ", chat "
            << row.chatSelected;
    }
    // Each screen was made once and kept.
    for (const auto& [name, count] : made)
        EXPECT_EQ(count, 1) << name;
}

TEST_F(RootViewTest, MakesOnlyTheScreensItShows)
{
    // From the fixture's state with onboarding turned off, the view shows onboarding and builds no
    // other screen at all.
    recording.setState([](State& state) { state.hasCompletedOnboarding = false; });
    makeView().show();
    EXPECT_EQ(visibleScreens(), QStringList{QStringLiteral("onboarding")});
    EXPECT_EQ(made, (std::map<std::string, int>{{"onboarding", 1}}));
}

TEST_F(RootViewTest, SelectingAChatSwapsTheDetailColumnAndKeepsTheSidebar)
{
    RootView& root = makeView();
    root.show();
    QWidget* sidebar = root.sidebarScreen();
    ASSERT_TRUE(sidebar);
    EXPECT_TRUE(root.welcomeScreen()->isVisible());
    recording.setState([](State& state) { state.selection = Selection::chat(QStringLiteral("ses_1")); });
    EXPECT_TRUE(root.chatScreen()->isVisible());
    EXPECT_FALSE(root.welcomeScreen()->isVisible());
    EXPECT_EQ(root.sidebarScreen(), sidebar);
    // A different session still shows the same chat widget; the factory is not called a second
    // time.
    recording.setState([](State& state) { state.selection = Selection::chat(QStringLiteral("ses_2")); });
    EXPECT_EQ(made["chat"], 1);
}

TEST_F(RootViewTest, TheSidebarColumnIsTitledAndItsGearOpensTheSettings)
{
    recording.setState([](State& state) { state.language = AppLanguage::en; });
    RootView& root = makeView();
    root.show();
    auto* title = root.findChild<QLabel*>(QStringLiteral("sidebar-title"));
    auto* gear = root.findChild<QToolButton*>(QStringLiteral("settings-button"));
    ASSERT_TRUE(title && gear);
    EXPECT_EQ(title->text(), QStringLiteral("Code"));
    EXPECT_EQ(gear->property("symbol").toString(), QStringLiteral("gearshape"));
    auto* column = root.findChild<QWidget*>(QStringLiteral("sidebar-column"));
    // The sidebar column starts at 280 and may be resized between 240 and 360.
    EXPECT_EQ(column->width(), 280);
    EXPECT_EQ(column->minimumWidth(), 240);
    EXPECT_EQ(column->maximumWidth(), 360);

    recording.setState([](State& state) { state.language = AppLanguage::ru; });
    // A language change retitles the existing label in place.
    EXPECT_EQ(title->text(), QStringLiteral("Код"));
    QTest::mouseClick(gear, Qt::LeftButton);
    // The gear does not change state itself; it sends `SetSettingsPresented` with `presented` true
    // and leaves the rest to the store.
    EXPECT_EQ(recording.sentOf<actions::SetSettingsPresented>(),
              std::vector{actions::SetSettingsPresented{.presented = true}});
}

// With the real sidebar the column has one header: the sidebar's, with the settings gear beside its
// new-chat button, at the top of the column.
TEST_F(RootViewTest, TheRealSidebarColumnHasOneHeaderHoldingTheGear)
{
    RootViewScreens screens = testScreens();
    // Only the sidebar is the real AppSidebar here; every other screen is still a test widget. Its
    // folder chooser always returns no folder.
    screens.sidebar = [](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        AppSidebarDependencies dependencies;
        dependencies.chooseFolder = [](QWidget*, const QString&) { return std::optional<QString>(); };
        return new AppSidebar(store, context, dependencies, parent);
    };
    recording.setState([](State& state) {
        state.language = AppLanguage::en;
        state.sidecarReady = true;
    });
    view = std::make_unique<RootView>(recording.store, context, screens, testEnvironment());
    view->resize(1000, 640);
    view->show();
    saveScreenshot(view.get(), QStringLiteral("root-sidebar-header"));

    auto* sidebar = qobject_cast<AppSidebar*>(view->sidebarScreen());
    ASSERT_NE(sidebar, nullptr);
    auto* gear = view->findChild<QToolButton*>(QStringLiteral("settings-button"));
    ASSERT_NE(gear, nullptr);
    EXPECT_TRUE(gear->isVisible());
    EXPECT_EQ(gear->parentWidget(), sidebar->header()) << "the gear sits in the sidebar's own header";
    auto* title = view->findChild<QLabel*>(QStringLiteral("sidebar-title"));
    EXPECT_TRUE(!title || !title->isVisible()) << "no second title above the sidebar's";
    // The header's origin, mapped into the view, sits at y 0, so nothing is stacked above it in
    // the column.
    EXPECT_EQ(sidebar->header()->mapTo(view.get(), QPoint(0, 0)).y(), 0);
    QTest::mouseClick(gear, Qt::LeftButton);
    EXPECT_EQ(recording.sentOf<actions::SetSettingsPresented>(),
              std::vector{actions::SetSettingsPresented{.presented = true}});
}

// ---- start-up and status records -------------------------------------------------------------

TEST_F(RootViewTest, RecordsUiReadyThenSendsTaskOnceAfterTheFirstFrame)
{
    RootView& root = makeView();
    QCoreApplication::processEvents();
    // Processing events before `show()` must not record anything or send the task.
    EXPECT_TRUE(outside.records.isEmpty()) << "nothing before the view is on screen";
    root.show();
    // The first record comes only after the event loop has run once the view is on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outside.records.isEmpty(); }, 10000));
    // Hiding, showing and repainting again check that a later frame repeats neither the ui-ready
    // record nor the task.
    root.hide();
    root.show();
    root.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(outside.records, (QStringList{QStringLiteral("ui-ready"), QStringLiteral("send task")}));
}

TEST_F(RootViewTest, RecordsTheEnginePidEachTimeItChangesToAValue)
{
    // The pid that is already present when the view is built produces no record; only later
    // changes are counted.
    recording.setState([](State& state) { state.runtimeDescriptor = engine(7); });
    makeView().show();

    const std::vector<std::optional<SidecarRuntimeDescriptor>> steps{
        std::nullopt,     // stopped: nothing
        engine(101),      // started: a record
        engine(101, 5000), // the same pid on another port: nothing
        engine(std::nullopt), // a descriptor without pid: nothing
        engine(202),      // restarted with a new pid: a record
    };
    for (const auto& step : steps)
        recording.setState([&](State& state) { state.runtimeDescriptor = step; });
    // From the steps, 7 to none to 101 records 101. Moving 101 to another port, and then to a
    // descriptor without a pid, records nothing. Going on to 202 records 202.
    EXPECT_EQ(outside.records.filter(QStringLiteral("sidecar-pid")),
              (QStringList{QStringLiteral("sidecar-pid 101"), QStringLiteral("sidecar-pid 202")}));
}

TEST_F(RootViewTest, TheThemeAndLanguageOfTheStateDriveTheUiContext)
{
    makeView();
    // Without any theme or language set in state, the context holds midnight and Russian.
    EXPECT_EQ(context.theme(), AppTheme::midnight());
    EXPECT_EQ(context.language(), AppLanguage::ru);
    recording.setState([](State& state) {
        state.themeID = QStringLiteral("nord");
        state.language = AppLanguage::en;
    });
    EXPECT_EQ(context.theme(), AppTheme::nord());
    EXPECT_EQ(context.language(), AppLanguage::en);
    // Theme ids are matched by exact case, so "Nord" is unknown, and the context falls back to
    // midnight.
    recording.setState([](State& state) { state.themeID = QStringLiteral("Nord"); });
    EXPECT_EQ(context.theme(), AppTheme::midnight()) << "an unknown id falls back to midnight";
}

// ---- outside inputs --------------------------------------------------------------------------

TEST_F(RootViewTest, OpenedLinksBecomeOneHandleIncomingUrlEach)
{
    RootView& root = makeView();
    const QUrl first(QStringLiteral("queltcode://auth/callback?token=a"));
    const QUrl second(QStringLiteral("queltcode://open"));
    // Each URL becomes its own action, and they are sent in the order the URLs were given.
    root.openLinks({first, second});
    EXPECT_EQ(recording.sentOf<actions::HandleIncomingURL>(),
              (std::vector{actions::HandleIncomingURL{.url = first}, actions::HandleIncomingURL{.url = second}}));
}

TEST_F(RootViewTest, LeavingTheForegroundSendsAppDidResignActiveComingBackSendsNothing)
{
    RootView& root = makeView();
    root.applicationStateChanged(Qt::ApplicationInactive);
    root.applicationStateChanged(Qt::ApplicationHidden);
    root.applicationStateChanged(Qt::ApplicationActive);
    // Inactive and Hidden each send one action and Active sends none, which makes two in total.
    EXPECT_EQ(recording.sentOf<actions::AppDidResignActive>().size(), 2u);
}

TEST_F(RootViewTest, TheDeleteKeyRequestsDeletingTheSelectionButNotInsideATextField)
{
    RootView& root = makeView();
    root.show();
    root.activateWindow();
    // The key click reaches the view's shortcut only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root, 10000));
    QTest::keyClick(root.welcomeScreen(), Qt::Key_Delete);
    EXPECT_EQ(recording.sentOf<actions::RequestDeleteSelection>().size(), 1u);

    // The field is a child of the welcome screen, so the only thing that differs from the first
    // key click is that a text field has the focus.
    auto* field = new QLineEdit(QStringLiteral("abc"), root.welcomeScreen());
    field->show();
    field->setFocus();
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    // The key still edits the field ("abc" to "bc") while no second delete request goes out.
    EXPECT_EQ(field->text(), QStringLiteral("bc"));
    EXPECT_EQ(recording.sentOf<actions::RequestDeleteSelection>().size(), 1u);
}

// ---- settings sheet --------------------------------------------------------------------------

TEST_F(RootViewTest, TheSettingsSheetFollowsShowSettingsAndClosingItTellsTheStore)
{
    RootView& root = makeView();
    root.show();
    // The sheet does not exist until `showSettings` is set.
    EXPECT_EQ(root.settingsSheet(), nullptr);

    recording.setState([](State& state) { state.showSettings = true; });
    QPointer<RootViewSettingsSheet> sheet = root.settingsSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->content()->objectName(), QStringLiteral("settings"));

    // The user closes it (Escape, the close button, or the content's own dismiss).
    sheet->reject();
    EXPECT_EQ(recording.sentOf<actions::SetSettingsPresented>(),
              std::vector{actions::SetSettingsPresented{.presented = false}});
    recording.setState([](State& state) { state.showSettings = false; });

    // Opened again: fresh content; its dismiss closes it the same way.
    recording.sent.clear();
    recording.setState([](State& state) { state.showSettings = true; });
    ASSERT_TRUE(root.settingsSheet());
    // Opening the sheet again builds its content again, so the factory has now run twice.
    EXPECT_EQ(made["settings"], 2);
    dismissSettings();
    EXPECT_EQ(recording.sentOf<actions::SetSettingsPresented>(),
              std::vector{actions::SetSettingsPresented{.presented = false}});
}

TEST_F(RootViewTest, TheStateClosingTheSettingsSheetSendsNothing)
{
    RootView& root = makeView();
    root.show();
    recording.setState([](State& state) { state.showSettings = true; });
    QPointer<RootViewSettingsSheet> sheet = root.settingsSheet();
    ASSERT_TRUE(sheet);
    // A close that comes from the state sends no `SetSettingsPresented`; only a close made by the
    // user reports to the store.
    recording.setState([](State& state) { state.showSettings = false; });
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // Once it is closed, the view no longer hands out the sheet.
    EXPECT_EQ(root.settingsSheet(), nullptr);
    EXPECT_TRUE(recording.sentOf<actions::SetSettingsPresented>().empty());
}

// ---- delete confirmation ---------------------------------------------------------------------

struct AnswerRow {
    DeletionAnswer answer;
    QStringList sent;
};

TEST_F(RootViewTest, TheDeleteAlertIsAskedOnceAndEachAnswerSendsItsActionsInOrder)
{
    // Each row lists, in order, the case names that one answer must send.
    const std::vector<AnswerRow> rows{
        {DeletionAnswer::deleteChat, {QStringLiteral("confirmDeletion"), QStringLiteral("cancelDeletion")}},
        {DeletionAnswer::cancel, {QStringLiteral("cancelDeletion"), QStringLiteral("cancelDeletion")}},
        {DeletionAnswer::dismissed, {QStringLiteral("cancelDeletion")}},
    };
    recording.setState([](State& state) { state.language = AppLanguage::en; });
    RootView& root = makeView();
    root.show();
    for (const AnswerRow& row : rows) {
        // Both logs are reset for each row, so every row starts from one fresh request.
        outside.alerts.clear();
        recording.sent.clear();
        recording.setState([](State& state) {
            state.pendingDeletion = PendingDeletionTarget::chat(QStringLiteral("ses_1"), QStringLiteral("Fix the build"));
        });
        // Unrelated changes do not ask again.
        recording.setState([](State& state) { state.chatDraft = QStringLiteral("typing"); });
        ASSERT_EQ(outside.alerts.size(), 1u);
        EXPECT_EQ(outside.alerts[0]->alert,
                  (DeletionAlert{.title = QStringLiteral("Delete chat?"),
                                 .message = QStringLiteral("\u201CFix the build\u201D will be permanently removed from this computer."),
                                 .cancelText = QStringLiteral("Cancel"),
                                 .deleteText = QStringLiteral("Delete")}));
        // Answers through the callback the view gave when it presented the alert.
        outside.alerts[0]->answer(row.answer);
        EXPECT_EQ(sentNames(), row.sent);
        // The answered request, still pending in this store, is not asked again.
        recording.setState([](State& state) { state.chatDraft.clear(); });
        EXPECT_EQ(outside.alerts.size(), 1u);
        // Clearing the request here makes the next row's request a new one.
        recording.setState([](State& state) { state.pendingDeletion.reset(); });
    }
}

TEST_F(RootViewTest, TheDeleteAlertClosesSilentlyWhenTheRequestGoesAway)
{
    RootView& root = makeView();
    root.show();
    // With no title given, the message names the untitled chat, and the language is the default
    // Russian.
    recording.setState([](State& state) { state.pendingDeletion = PendingDeletionTarget::chat(QStringLiteral("ses_1"), std::nullopt); });
    ASSERT_EQ(outside.alerts.size(), 1u);
    EXPECT_EQ(outside.alerts[0]->alert.title, QStringLiteral("Удалить чат?"));
    EXPECT_EQ(outside.alerts[0]->alert.message, QStringLiteral("\u00ABНовый чат\u00BB будет безвозвратно удалён с этого компьютера."));
    recording.sent.clear();
    // When the request goes away, the view calls the closer it was handed; nothing is sent.
    recording.setState([](State& state) { state.pendingDeletion.reset(); });
    EXPECT_TRUE(outside.alerts[0]->closedByView);
    // A late answer from the closed alert changes nothing.
    outside.alerts[0]->answer(DeletionAnswer::deleteChat);
    EXPECT_TRUE(recording.sent.empty());

    // A new request asks again.
    recording.setState([](State& state) { state.pendingDeletion = PendingDeletionTarget::chat(QStringLiteral("ses_2"), std::nullopt); });
    EXPECT_EQ(outside.alerts.size(), 2u);
}

// ---- banners ---------------------------------------------------------------------------------

TEST_F(RootViewTest, TheErrorBannerShowsLastErrorAndItsCloseButtonSendsClearError)
{
    RootView& root = makeView();
    root.show();
    RootViewErrorBanner* banner = root.errorBanner();
    EXPECT_FALSE(banner->isVisible());
    recording.setState([](State& state) { state.lastError = QStringLiteral("Engine failed to start"); });
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->shownText(), QStringLiteral("Engine failed to start"));
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("error-banner-icon"))->property("symbol").toString(),
              QStringLiteral("exclamationmark.triangle"));
    // Over the bottom edge, 24 points in from each side and 16 up from the bottom.
    EXPECT_EQ(banner->geometry().left(), 24);
    EXPECT_EQ(banner->geometry().right(), root.width() - 25);
    EXPECT_EQ(banner->geometry().bottom(), root.height() - 17);

    // The close button only sends ClearError; the banner hides once the state clears the error, on
    // the next line.
    QTest::mouseClick(banner->findChild<QToolButton*>(QStringLiteral("error-banner-close")), Qt::LeftButton);
    EXPECT_EQ(recording.sentOf<actions::ClearError>().size(), 1u);
    recording.setState([](State& state) { state.lastError.reset(); });
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(RootViewTest, ALongErrorTakesTwoLinesOverTheChatAndTheComposerStaysInView)
{
    // The real app screens need an opened PastedDataStore, kept in a temporary folder.
    QTemporaryDir pasted;
    auto pastedData = std::make_shared<PastedDataStore>(pasted.filePath(QStringLiteral("pasted")));
    ASSERT_TRUE(pastedData->open());
    const ComposerChoosers noPanels{
        .chooseFiles = [](QWidget*, const QString&) { return QList<QUrl>(); },
        .chooseFolder = [](QWidget*, const QString&) { return std::optional<QString>(); },
    };
    // A selected session with the engine ready, so that the real chat screen and its composer are
    // built and shown.
    recording.setState([](State& state) {
        state.language = AppLanguage::en;
        state.workspacePath = QStringLiteral("/srv/shop");
        state.sidecarReady = true;
        OCSession session;
        session.id = QStringLiteral("ses_1");
        session.title = QStringLiteral("Shop");
        state.sessions = {session};
        state.selection = Selection::chat(QStringLiteral("ses_1"));
    });
    view = std::make_unique<RootView>(recording.store, context, appScreens(noPanels, pastedData), testEnvironment());
    view->resize(1000, 640);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    // Sixty repeats of the clause give text far wider than two lines of the banner.
    const QString message = QStringLiteral("Engine request failed: ")
                            + QStringLiteral("connection refused while reading the answer of the engine; ").repeated(60);
    recording.setState([&](State& state) { state.lastError = message; });
    RootViewErrorBanner* banner = view->errorBanner();
    ASSERT_TRUE(banner->isVisible());
    QCoreApplication::processEvents();

    // Two lines at most, cut with an ellipsis, the whole text in the tooltip.
    const QStringList lines = banner->shownText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("error-banner-text"))->toolTip(), message);
    const int lineHeight = QFontMetrics(banner->findChild<QLabel*>(QStringLiteral("error-banner-text"))->font()).lineSpacing();
    // The banner grows to two lines at most, plus the fixed margins this bound allows, no matter
    // how long the message is.
    EXPECT_LE(banner->height(), 2 * lineHeight + 20 + 4);
    EXPECT_EQ(banner->geometry().bottom(), view->height() - 17);

    // The composer stays in view above the banner's top edge.
    auto* input = view->findChild<QPlainTextEdit*>(QStringLiteral("chat-input"));
    ASSERT_TRUE(input);
    ASSERT_TRUE(input->isVisible());
    const QRect inputInRoot(input->mapTo(view.get(), QPoint(0, 0)), input->size());
    // The composer's top must stay above the banner's top, so the banner covers the chat and not
    // the input.
    EXPECT_LT(inputInRoot.top(), banner->geometry().top());
    EXPECT_FALSE(saveScreenshot(view.get(), QStringLiteral("root-view-long-error")).isEmpty());
}

TEST(RootViewErrorBanner, CutsALongErrorToTwoLinesWithAnEllipsis)
{
    QFont font;
    const QString shortText = QStringLiteral("Short");
    // Text that fits within the width comes back unchanged.
    EXPECT_EQ(RootViewErrorBanner::twoLines(shortText, font, 400), shortText);
    const QString longText = QStringLiteral("word ").repeated(200).trimmed();
    // Two hundred short words at width 300 wrap past two lines. The result is cut to two lines,
    // and the second one still fits in 300 once the ellipsis is added.
    const QStringList lines = RootViewErrorBanner::twoLines(longText, font, 300).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(lines[1]), 300);
}

TEST_F(RootViewTest, AShareLinkIsCopiedAsItShowsAndTheBannerClosesAfterFiveSeconds)
{
    recording.setState([](State& state) { state.language = AppLanguage::en; });
    RootView& root = makeView();
    root.show();
    RootViewShareBanner* banner = root.shareBanner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());

    const QString link = QStringLiteral("https://quelt.example/share/abc");
    recording.setState([&](State& state) { state.activeShareLink = link; });
    ASSERT_TRUE(banner->isVisible());
    // A new link is copied as soon as the banner shows it.
    EXPECT_EQ(outside.copied, QStringList{link}) << "copied without pressing Copy";
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("share-banner-title"))->text(), QStringLiteral("Share link copied!"));
    EXPECT_EQ(banner->parentWidget()->objectName(), QStringLiteral("detail-column"));
    // The banner sits in the detail column, 8 pixels from its top.
    EXPECT_EQ(banner->geometry().top(), 8);

    QTest::mouseClick(banner->findChild<QPushButton*>(QStringLiteral("share-banner-copy")), Qt::LeftButton);
    // Pressing Copy copies the same link again.
    EXPECT_EQ(outside.copied, (QStringList{link, link}));

    // At 4999 ms nothing is sent yet; one more millisecond reaches 5000, and exactly one
    // ClearShareLink goes out.
    clock.advance(4999);
    EXPECT_TRUE(recording.sentOf<actions::ClearShareLink>().empty());
    clock.advance(1);
    EXPECT_EQ(recording.sentOf<actions::ClearShareLink>().size(), 1u);
}

TEST_F(RootViewTest, ANewShareLinkIsCopiedAndGetsItsOwnFiveSeconds)
{
    RootView& root = makeView();
    root.show();
    recording.setState([](State& state) { state.activeShareLink = QStringLiteral("https://a"); });
    clock.advance(3000);
    // The second link arrives 3000 ms after the first. It is copied, and its timer starts from
    // this point.
    recording.setState([](State& state) { state.activeShareLink = QStringLiteral("https://b"); });
    EXPECT_EQ(outside.copied, (QStringList{QStringLiteral("https://a"), QStringLiteral("https://b")}));
    // That is 7000 ms after the first link but only 4000 ms after the second, so the first link's
    // timer must have been dropped.
    clock.advance(4000);
    EXPECT_TRUE(recording.sentOf<actions::ClearShareLink>().empty());
    // The close button sends ClearShareLink itself, without waiting for the timer.
    QTest::mouseClick(root.shareBanner()->findChild<QToolButton*>(QStringLiteral("share-banner-close")), Qt::LeftButton);
    EXPECT_EQ(recording.sentOf<actions::ClearShareLink>().size(), 1u);
    recording.setState([](State& state) { state.activeShareLink.reset(); });
    EXPECT_FALSE(root.shareBanner()->isVisible());
    // After the close, even 10 seconds more bring no second ClearShareLink.
    clock.advance(10000);
    EXPECT_EQ(recording.sentOf<actions::ClearShareLink>().size(), 1u) << "a closed banner's timer is over";
}

TEST_F(RootViewTest, BothBannersShowAtOnce)
{
    RootView& root = makeView();
    root.show();
    recording.setState([](State& state) {
        // The error and the share link are set in one change, so both banners have to show side by
        // side.
        state.lastError = QStringLiteral("Delete failed: the engine did not answer");
        state.activeShareLink = QStringLiteral("https://quelt.example/share/abc");
    });
    EXPECT_TRUE(root.errorBanner()->isVisible());
    EXPECT_TRUE(root.shareBanner()->isVisible());
}

// ---- screenshots -----------------------------------------------------------------------------

TEST_F(RootViewTest, Screenshots)
{
    // The placeholders the app shows until the screens are built.
    view = std::make_unique<RootView>(recording.store, context, RootViewScreens::placeholders(), testEnvironment());
    // The same size as `makeView`, so these screenshots match the window size the other tests use.
    view->resize(1200, 760);
    view->show();
    recording.setState([](State& state) {
        state.language = AppLanguage::en;
        state.authStatus = AuthStatus::signedOut;
    });
    EXPECT_FALSE(saveScreenshot(view.get(), QStringLiteral("root-sign-in")).isEmpty());
    recording.setState([](State& state) {
        state.authStatus = AuthStatus::authenticated;
        state.hasCompletedOnboarding = false;
    });
    EXPECT_FALSE(saveScreenshot(view.get(), QStringLiteral("root-onboarding")).isEmpty());
    recording.setState([](State& state) { state.hasCompletedOnboarding = true; });
    EXPECT_FALSE(saveScreenshot(view.get(), QStringLiteral("root-welcome")).isEmpty());
    recording.setState([](State& state) {
        state.selection = Selection::chat(QStringLiteral("ses_1"));
        // The error repeats three times so the two-line cut shows up in the screenshot.
        state.lastError = QStringLiteral("The engine stopped unexpectedly. Restart it from the settings, or pick "
                                         "another project folder; the chat stays as it was. ")
                              .repeated(3);
        state.activeShareLink = QStringLiteral("https://cloud.quelt.example/share/8f14e45fceea167a5a36dedd4bea2543");
    });
    EXPECT_FALSE(saveScreenshot(view.get(), QStringLiteral("root-chat-banners")).isEmpty());
    // Only the theme and language change here, so the second screenshot shows the same banners in
    // another theme and in Russian.
    recording.setState([](State& state) {
        state.themeID = QStringLiteral("gruvbox");
        state.language = AppLanguage::ru;
    });
    EXPECT_FALSE(saveScreenshot(view.get(), QStringLiteral("root-chat-banners-gruvbox-ru")).isEmpty());
}

} // namespace

} // namespace root_view_tests
