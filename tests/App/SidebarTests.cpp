// The chat sidebar, offscreen against a recording store.

#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Sidebar/AppSidebar.h"
#include "Sidebar/SidebarChatList.h"
#include "Sidebar/SidebarChatRow.h"
#include "Sidebar/SidebarHeader.h"
#include "ContrastTestSupport.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace sidebar_tests {

using namespace AppFeature::actions;

namespace {

// Wednesday 18 March 2026, 15:00 UTC.
const QDateTime now(QDate(2026, 3, 18), QTime(15, 0), QTimeZone::utc());

// Returns a timestamp in milliseconds, counted back from the fixed `now`. It is a double so that
// fractional hours work: hoursAgo(0.5) is 1,800,000 ms earlier, 14:30 the same day, and
// hoursAgo(20) is 19:00 on the previous day.
double hoursAgo(double hours)
{
    return double(now.toMSecsSinceEpoch()) - hours * 3'600'000.0;
}

// Builds a chat with only the fields these tests set: the id, an optional title (nullopt tests the
// untitled fallback), the creation time in milliseconds and the directory whose last component the
// row shows as its folder. The second OCTime member is left empty.
OCSession session(const QString& id, std::optional<QString> title, double created, const QString& directory)
{
    OCSession s{id, std::move(title)};
    s.time = OCTime{created, std::nullopt};
    s.directory = directory;
    return s;
}

// Each test configures the fixture and then builds its own sidebar. Members are destroyed in
// reverse order, so the sidebar goes before the store, the context and the folder script it was
// built with.
class SidebarTest : public ::testing::Test {
protected:
    // The folder chooser records its prompt and returns `chosenFolder` as it stands at call time,
    // read through `this`, so a test can change it between presses. The clock and zone are pinned
    // to `now` in UTC, so the date groups do not depend on when the tests run. The fixed size
    // keeps screenshots comparable.
    AppSidebar& make()
    {
        AppSidebarDependencies dependencies;
        dependencies.chooseFolder = [this](QWidget*, const QString& message) {
            panelMessages << message;
            return chosenFolder;
        };
        dependencies.now = [] { return now; };
        dependencies.timeZone = [] { return QTimeZone::utc(); };
        sidebar = std::make_unique<AppSidebar>(recording.store, context, dependencies);
        sidebar->resize(280, 520);
        sidebar->show();
        return *sidebar;
    }

    // Two folders: "site" with two chats from today, "api" with one from yesterday and one old one.
    void withChats()
    {
        // The current workspace's chats go in `sessions` and the other folder's in
        // `cachedSessionsByWorkspace`; the first test expects rows from both in one list. The ages
        // give two chats for today (14:00 and 12:00), one at 19:00 yesterday, and one from thirty
        // days back. Setting sidecarReady also ends the loading state.
        recording.setState([](AppFeature::State& s) {
            s.workspacePath = QStringLiteral("/tmp/work/site");
            s.sessions = {session(QStringLiteral("t1"), QStringLiteral("Fix the header"), hoursAgo(1), QStringLiteral("/tmp/work/site")),
                          session(QStringLiteral("t2"), std::nullopt, hoursAgo(3), QStringLiteral("/tmp/work/site"))};
            s.cachedSessionsByWorkspace.insert(
                QStringLiteral("/tmp/work/api"),
                {session(QStringLiteral("y1"), QStringLiteral("Rate limits for the public endpoints of the billing API"),
                         hoursAgo(20), QStringLiteral("/tmp/work/api")),
                 session(QStringLiteral("o1"), QStringLiteral("Initial scaffold"), hoursAgo(24 * 30), QStringLiteral("/tmp/work/api"))});
            s.sidecarReady = true;
        });
    }

    SidebarChatList* list() const { return sidebar->chatList(); }
    SidebarChatRow* row(const char* id) const { return list()->row(QString::fromLatin1(id)); }
    QLabel* emptyText() const { return sidebar->findChild<QLabel*>(QStringLiteral("sidebar-empty-text")); }
    // A missing widget counts as not shown. isVisible also needs every ancestor shown, so this
    // reflects what is on screen.
    bool emptyShown() const
    {
        auto* empty = sidebar->findChild<QWidget*>(QStringLiteral("sidebar-empty-state"));
        return empty && empty->isVisible();
    }
    bool spinnerShown() const
    {
        auto* spinner = sidebar->findChild<QWidget*>(QStringLiteral("sidebar-loading-indicator"));
        return spinner && spinner->isVisible();
    }

    // Records every action the sidebar sends in `sent`; the tests use it to prove which UI events
    // send actions and that state changes send none.
    RecordingStore recording;
    UiContext context;
    std::optional<QString> chosenFolder;
    QStringList panelMessages;
    std::unique_ptr<AppSidebar> sidebar;
};

} // namespace

// The order t1 before t2 shows that rows inside a group are newest first (one hour old before
// three). The untitled chat falls back to "New Chat". Row object names are "chat-row-" plus the
// id.
TEST_F(SidebarTest, ListsChatsInDateGroupsWithTitlesAndFolders)
{
    make();
    withChats();
    EXPECT_EQ(sidebar->header()->title(), QStringLiteral("Chats"));
    EXPECT_EQ(list()->headings(), (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("Older")}));
    EXPECT_EQ(list()->rowOrder(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("y1"), QStringLiteral("o1")}));
    EXPECT_EQ(row("t1")->title(), QStringLiteral("Fix the header"));
    EXPECT_EQ(row("t2")->title(), QStringLiteral("New Chat"));
    EXPECT_EQ(row("t1")->folderName(), QStringLiteral("site"));
    EXPECT_EQ(row("y1")->folderName(), QStringLiteral("api"));
    EXPECT_EQ(row("t1")->objectName(), QStringLiteral("chat-row-t1"));
    EXPECT_FALSE(emptyShown());
    saveScreenshot(sidebar.get(), QStringLiteral("sidebar-groups"));

    // The language switches headings and the untitled chat's title at once; rows stay the same widgets.
    SidebarChatRow* before = row("t2");
    // The pointer compared before and after proves that the language change relabels rows in place
    // rather than rebuilding them, and the empty `sent` shows that relabelling sends no action.
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(sidebar->header()->title(), QString::fromUtf8("Чаты"));
    EXPECT_EQ(list()->headings(), (QStringList{QString::fromUtf8("Сегодня"), QString::fromUtf8("Вчера"), QString::fromUtf8("Раньше")}));
    EXPECT_EQ(row("t2"), before);
    EXPECT_EQ(row("t2")->title(), QString::fromUtf8("Новый чат"));
    EXPECT_TRUE(recording.sent.empty());
}

// A fresh store has sidecarReady false, so the empty area shows a loading text with a spinner;
// once the engine is ready it shows the start prompt instead.
TEST_F(SidebarTest, EmptyStatesFollowTheEngineUntilTheFirstChat)
{
    make();
    ASSERT_TRUE(emptyShown());
    EXPECT_EQ(emptyText()->text(), QStringLiteral("Loading..."));
    EXPECT_TRUE(spinnerShown());

    recording.setState([](AppFeature::State& s) { s.sidecarReady = true; });
    EXPECT_TRUE(emptyShown());
    EXPECT_EQ(emptyText()->text(), QString::fromUtf8("No chats yet. Tap «+» to start."));
    EXPECT_FALSE(spinnerShown());
    saveScreenshot(sidebar.get(), QStringLiteral("sidebar-empty"));

    // Chats show whatever the engine says.
    withChats();
    // Turning the engine back off after chats exist must not bring back the empty state: rows show
    // whenever sessions exist.
    recording.setState([](AppFeature::State& s) { s.sidecarReady = false; });
    EXPECT_FALSE(emptyShown());
    EXPECT_EQ(list()->rowOrder().size(), 4);
}

TEST_F(SidebarTest, SelectsOnlyAnotherChatAndNeverByRebuilding)
{
    make();
    withChats();
    recording.setState([](AppFeature::State& s) { s.selection = AppFeature::Selection::chat(QStringLiteral("t1")); });
    EXPECT_TRUE(row("t1")->isSelected());
    EXPECT_FALSE(row("y1")->isSelected());

    // Clicking the row that is already selected sends nothing; only a different chat produces
    // SelectChat.
    QTest::mouseClick(row("t1"), Qt::LeftButton);
    EXPECT_TRUE(recording.sent.empty());

    // Rebuilding the list around the current row (new chats, a new title, a reorder) sends nothing.
    recording.setState([](AppFeature::State& s) {
        // After the prepend, index 1 is t1, so t1 is both moved and renamed while selected; the
        // rebuilt list must keep its highlight without sending a select.
        s.sessions.prepend(session(QStringLiteral("t0"), QStringLiteral("Newest"), hoursAgo(0.5), QStringLiteral("/tmp/work/site")));
        s.sessions[1].title = QStringLiteral("Renamed");
    });
    EXPECT_EQ(list()->rowOrder().first(), QStringLiteral("t0"));
    EXPECT_TRUE(row("t1")->isSelected());
    EXPECT_TRUE(recording.sent.empty());

    // The store does not apply SelectChat, so the state still selects t1. This is why the
    // highlight stays put below.
    QTest::mouseClick(row("y1"), Qt::LeftButton);
    ASSERT_EQ(recording.sent.size(), 1u);
    EXPECT_EQ(recording.sentOf<SelectChat>().front().sessionID, QStringLiteral("y1"));
    // The highlight waits for the state.
    EXPECT_TRUE(row("t1")->isSelected());
    EXPECT_FALSE(row("y1")->isSelected());

    // Arrow keys choose the neighbouring row by the same rule.
    QTest::keyClick(list(), Qt::Key_Down);
    // Because the state still selects t1 in the order t0, t1, t2, y1, o1, both keys move from t1:
    // Down gives t2 and Up gives t0. These follow the click's y1 as the first entry.
    QTest::keyClick(list(), Qt::Key_Up);
    const auto chosen = recording.sentOf<SelectChat>();
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[1].sessionID, QStringLiteral("t2"));
    EXPECT_EQ(chosen[2].sessionID, QStringLiteral("t0"));
}

TEST_F(SidebarTest, NewChatOnlyAsksForAFolder)
{
    make(); // no chats, engine not ready
    // Ctrl+N goes to the sidebar window, so the test makes it active and waits before pressing.
    QApplication::setActiveWindow(sidebar.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sidebar.get()));

    // A cancelled panel (nullopt) still records its prompt but sends no action.
    chosenFolder = std::nullopt;
    QTest::keyClick(sidebar.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(panelMessages, QStringList{QStringLiteral("Choose project folder")});
    EXPECT_TRUE(recording.sent.empty());

    chosenFolder = QStringLiteral("/tmp/work/site");
    // Both the shortcut and the plus button open the chosen folder, giving two OpenLocalProject.
    // The total of two shows that nothing else was sent.
    QTest::keyClick(sidebar.get(), Qt::Key_N, Qt::ControlModifier);
    auto* plus = sidebar->findChild<QAbstractButton*>(QStringLiteral("sidebar-new-chat-button"));
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->toolTip(), QStringLiteral("New Chat"));
    QTest::mouseClick(plus, Qt::LeftButton);
    const auto opened = recording.sentOf<OpenLocalProject>();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].path, QStringLiteral("/tmp/work/site"));
    EXPECT_EQ(recording.sent.size(), 2u);
}

TEST_F(SidebarTest, TheRowMenuAsksToDeleteThatChat)
{
    make();
    withChats();
    // A synthetic right-click at (5, 5) inside the y1 row. The menu it opens stays reachable
    // through rowMenu().
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), row("y1")->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row("y1"), &event);
    QMenu* menu = sidebar->rowMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* remove = menu->actions().front();
    EXPECT_EQ(remove->text(), QStringLiteral("Delete"));
    EXPECT_EQ(remove->property("symbol").toString(), QStringLiteral("trash"));
    // Delete only requests the deletion: exactly one RequestDeleteChat is sent, for the row the
    // menu was opened on, and nothing else.
    remove->trigger();
    ASSERT_EQ(recording.sent.size(), 1u);
    EXPECT_EQ(recording.sentOf<RequestDeleteChat>().front().sessionID, QStringLiteral("y1"));
    menu->close();
}

// The rows take no focus, so the list opens the highlighted row's menu from the keyboard: the menu
// key or Shift+F10, with Delete active and the menu named for screen readers.
TEST_F(SidebarTest, TheHighlightedRowsMenuOpensFromTheKeyboardAndIsNamed)
{
    make();
    withChats();
    QApplication::setActiveWindow(sidebar.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sidebar.get()));
    list()->setFocus();
    // With no chat selected there is no highlighted row, so the menu key opens nothing.
    QTest::keyClick(list(), Qt::Key_Menu);
    EXPECT_EQ(sidebar->rowMenu(), nullptr) << "no highlighted row, no menu";

    recording.setState([](AppFeature::State& s) { s.selection = AppFeature::Selection::chat(QStringLiteral("y1")); });
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        AppLanguage language;
        const char* name;
    };
    // Each key is tried in a different language, so the accessible name is checked in both
    // languages. `sent` is cleared each round, so each round expects exactly one delete request.
    for (const Key& key : {Key{Qt::Key_Menu, Qt::NoModifier, AppLanguage::en, "Chat actions"},
                           Key{Qt::Key_F10, Qt::ShiftModifier, AppLanguage::ru, "Действия с чатом"}}) {
        context.setLanguage(key.language);
        recording.sent.clear();
        QTest::keyClick(list(), key.key, key.modifiers);
        QMenu* menu = sidebar->rowMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->accessibleName(), QString::fromUtf8(key.name));
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("sidebar-delete-chat"));
        if (key.language == AppLanguage::en)
            saveScreenshot(menu, QStringLiteral("sidebar-row-menu-keyboard"));
        // Return activates the action the menu opened with active, Delete, which requests deleting
        // y1.
        QTest::keyClick(menu, Qt::Key_Return);
        const auto asked = recording.sentOf<RequestDeleteChat>();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front().sessionID, QStringLiteral("y1"));
    }
}

// The folder line under a chat's title is faint by design, but on the selected row's highlight it
// must still read: 4.5:1 in every theme, its symbol included.
TEST_F(SidebarTest, TheSelectedRowsFolderReadsOnTheHighlightInEveryTheme)
{
    // The application palette is saved here and restored after the loop, so later tests run under
    // the original palette.
    const QPalette appPalette = QApplication::palette();
    make();
    withChats();
    recording.setState([](AppFeature::State& s) { s.selection = AppFeature::Selection::chat(QStringLiteral("t1")); });
    for (const AppTheme& theme : AppTheme::allThemes()) {
        SCOPED_TRACE(theme.id.toStdString());
        QApplication::setPalette(ThemeStyle::palette(theme));
        context.setTheme(theme);
        // Processing events applies the palette and theme changes to the widgets before their
        // pixels are grabbed.
        QCoreApplication::processEvents();
        SidebarChatRow* selected = row("t1");
        ASSERT_TRUE(selected->isSelected());
        // The highlight as drawn: a pixel of the row clear of its text and rounded corners.
        const QImage rowImage = contrasttest::shown(sidebar.get(), selected);
        const QColor highlight = rowImage.pixelColor(5, rowImage.height() / 2);
        for (const char* part : {"chat-row-folder", "chat-row-folder-icon", "chat-row-title"}) {
            QWidget* widget = selected->findChild<QWidget*>(QString::fromLatin1(part));
            ASSERT_NE(widget, nullptr) << part;
            const QImage shown = contrasttest::shown(sidebar.get(), widget);
            // The folder icon is a graphic rather than text, so it is held to the control minimum;
            // the folder name and title use the text minimum.
            const double needed = std::string_view(part) == "chat-row-folder-icon" ? ThemeContrast::controlMinimum
                                                                                   : ThemeContrast::textMinimum;
            EXPECT_GE(contrasttest::best(shown, highlight), needed) << part;
        }
        saveScreenshot(sidebar.get(), QStringLiteral("sidebar-selected-row-%1").arg(theme.id));
    }
    QApplication::setPalette(appPalette);
}

} // namespace sidebar_tests
