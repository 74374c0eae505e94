/*
 * Tests of the main window's size limits, its application menu actions and their Ctrl shortcuts,
 * and how language and theme changes reach it. Each test builds its own UiContext and Updater. An
 * Updater built from nullopt leaves the check-for-updates action out entirely, while one built
 * from an UpdateController adds it; the action calls the controller's first function when
 * triggered, and its enabled state follows the second function once the menu is about to show.
 * Closing the window and pressing Quit both become a terminateRequested signal rather than ending
 * anything, so the tests count that signal. Actions and menus are found by object name, so
 * renaming one breaks these tests.
 */
#include "Shell/MainWindow.h"
#include "Shell/Updater.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"
#include "WidgetScreenshot.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace main_window_tests {

namespace {

// Looks up the action by object name among the window's descendants; the result is null when no
// action has that name, which the tests use to assert that an action is absent.
QAction* action(QWidget& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

TEST(MainWindow, OpensAt1200By760AndCannotShrinkBelow960By640)
{
    UiContext context;
    const Updater updater(std::nullopt);
    MainWindow window(context, updater);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("QueltCode"));
    EXPECT_EQ(window.size(), QSize(1200, 760));
    EXPECT_EQ(window.minimumSize(), QSize(960, 640));
    // A resize below the minimum is clamped, so 400 by 300 comes out as exactly 960 by 640.
    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(960, 640));
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("root-view-placeholder"));
}

TEST(MainWindow, TheApplicationMenuHasSettingsAndQuitWithCtrlShortcuts)
{
    UiContext context;
    const Updater updater(std::nullopt);
    MainWindow window(context, updater);

    QAction* settings = action(window, "settings-action");
    QAction* quit = action(window, "quit-action");
    ASSERT_TRUE(settings && quit);
    EXPECT_EQ(settings->text(), QStringLiteral("Settings\u2026"));
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With no controller in the Updater, the window creates no check-for-updates action at all.
    EXPECT_EQ(action(window, "check-for-updates-action"), nullptr);

    // A language switch relabels the same action object in place: the pointer taken above shows
    // the Russian text, and its shortcut is unchanged.
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(settings->text(), QStringLiteral("Настройки\u2026"));
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

TEST(MainWindow, TheShortcutsReachTheirRequests)
{
    UiContext context;
    const Updater updater(std::nullopt);
    MainWindow window(context, updater);
    // The window is shown and activated, and the test waits for it to be exposed, so that the key
    // clicks below reach its shortcuts.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QSignalSpy settings(&window, &MainWindow::settingsRequested);
    QSignalSpy terminate(&window, &MainWindow::terminateRequested);

    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(terminate.count(), 1);
}

TEST(MainWindow, ClosingTheWindowIsATerminateRequestAndLeavesItToTheQuitRoad)
{
    UiContext context;
    const Updater updater(std::nullopt);
    MainWindow window(context, updater);
    window.show();
    QSignalSpy terminate(&window, &MainWindow::terminateRequested);
    // close() returns false: the close is refused, turned into exactly one terminate request, and
    // the window stays visible.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(terminate.count(), 1);
    EXPECT_TRUE(window.isVisible());
}

TEST(MainWindow, CheckForUpdatesShowsOnlyWithAControllerAndFollowsItsState)
{
    UiContext context;
    auto canCheck = std::make_shared<bool>(false);
    auto checks = std::make_shared<int>(0);
    // The first function counts checks and the second reports whether a check may start; both read
    // shared state, so the test can change the answer after the window is built.
    const Updater updater(UpdateController{[checks] { ++*checks; }, [canCheck] { return *canCheck; }});
    MainWindow window(context, updater);

    QAction* check = action(window, "check-for-updates-action");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates\u2026"));
    // Disabled, because canCheck was still false when the window was built.
    EXPECT_FALSE(check->isEnabled());

    *canCheck = true;
    QMenu* menu = window.findChild<QMenu*>(QStringLiteral("app-menu"));
    ASSERT_NE(menu, nullptr);
    // The action's enabled state is refreshed only once the menu is about to show, so the test
    // emits that signal itself before reading the state again.
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(check->isEnabled());
    check->trigger();
    EXPECT_EQ(*checks, 1);

    context.setLanguage(AppLanguage::ru);
    // Unlike the Settings action, this text stays in English after the switch to Russian.
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates\u2026"));
}

TEST(MainWindow, EmptyWindowScreenshotsInTwoThemes)
{
    UiContext context;
    // The window repaints when the context's theme changes. The pixel 40 pixels in from the left
    // edge and 40 up from the bottom must match each theme's background colour.
    ThemeStyle::follow(context);
    const Updater updater(std::nullopt);
    MainWindow window(context, updater);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));

    EXPECT_FALSE(saveScreenshot(&window, QStringLiteral("main-window-midnight")).isEmpty());
    const QImage midnight = window.grab().toImage();
    EXPECT_EQ(midnight.pixelColor(40, midnight.height() - 40), AppTheme::midnight().background.qColor());

    context.setTheme(AppTheme::gruvbox());
    context.setLanguage(AppLanguage::ru);
    EXPECT_FALSE(saveScreenshot(&window, QStringLiteral("main-window-gruvbox-ru")).isEmpty());
    const QImage gruvbox = window.grab().toImage();
    EXPECT_EQ(gruvbox.pixelColor(40, gruvbox.height() - 40), AppTheme::gruvbox().background.qColor());

    QMenu* menu = window.findChild<QMenu*>(QStringLiteral("app-menu"));
    // The menu pops up just under the menu bar at the window's left edge; waiting for it to be
    // exposed lets the screenshot capture it.
    menu->popup(window.mapToGlobal(QPoint(0, window.menuBar()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, 10000));
    EXPECT_FALSE(saveScreenshot(menu, QStringLiteral("app-menu-gruvbox-ru")).isEmpty());
    menu->hide();
    context.setTheme(AppTheme::midnight());
}

// Quit works from every window of the app: the main window, the settings sheet over it, and a
// question over the sheet. Each press is one request.
TEST(MainWindow, QuitReachesEveryWindow)
{
    UiContext context;
    const Updater updater(std::nullopt);
    MainWindow window(context, updater);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QSignalSpy terminate(&window, &MainWindow::terminateRequested);

    // As the settings sheet is shown: window-modal over the main window.
    QDialog sheet(&window);
    // Window-modal like the settings sheet; Ctrl+Q pressed while it is active still raises the
    // main window's terminate request.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, 10000));
    QTest::keyClick(&sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminate.count(), 1);

    // The sheet is the parent, so Qt deletes the message box along with the sheet; done() below
    // only closes it.
    auto* question = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove password?"), QString(),
                                     QMessageBox::Cancel, &sheet);
    question->open();
    question->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(question, 10000));
    QTest::keyClick(question, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminate.count(), 2);

    // Both dialogs are closed, the top one first, before the main window is made active again for
    // the last presses.
    question->done(QMessageBox::Cancel);
    sheet.done(QDialog::Rejected);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminate.count(), 3);
    // Ctrl+W is not one of the window's shortcuts, so the count stays at three.
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(terminate.count(), 3) << "only the Quit shortcut";
}

} // namespace

} // namespace main_window_tests
