#include "MainWindow.h"

#include "RootViewPlaceholder.h"
#include "Support/MnemonicText.h"
#include "Updater.h"
#include "Support/L10n.h"
#include "Theme/AppTheme.h"
#include "Theme/UiContext.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

MainWindow::MainWindow(UiContext& context, const Updater& updater, QWidget* parent)
    : QMainWindow(parent), m_context(context)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QStringLiteral("QueltCode"));
    setMinimumSize(960, 640);
    resize(1200, 760);

    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("QueltCode"));
    appMenu->setObjectName(QStringLiteral("app-menu"));

    m_settingsAction = appMenu->addAction(QString());
    m_settingsAction->setObjectName(QStringLiteral("settings-action"));
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);

    if (const auto& controller = updater.controller()) {
        QAction* check = appMenu->addAction(MnemonicText::literal(L10n::checkForUpdatesMenuItem()));
        check->setObjectName(QStringLiteral("check-for-updates-action"));
        check->setMenuRole(QAction::ApplicationSpecificRole);
        const UpdateController checker = *controller;
        connect(check, &QAction::triggered, this, [checker] {
            if (checker.checkForUpdates)
                checker.checkForUpdates();
        });
        // Whether the framework can check is taken each time the menu opens.
        const auto refresh = [check, checker] {
            check->setEnabled(checker.canCheckForUpdates ? checker.canCheckForUpdates() : false);
        };
        refresh();
        connect(appMenu, &QMenu::aboutToShow, check, refresh);
    }

    appMenu->addSeparator();
    m_quitAction = appMenu->addAction(QString());
    m_quitAction->setObjectName(QStringLiteral("quit-action"));
    m_quitAction->setMenuRole(QAction::QuitRole);
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitAction, &QAction::triggered, this, &MainWindow::terminateRequested);
    // A window-modal sheet blocks this window's shortcuts; Quit must still reach the quit road.
    qApp->installEventFilter(this);

    setCentralWidget(new RootViewPlaceholder(context, this));
    retranslate();
    restyle();
    connect(&m_context, &UiContext::languageChanged, this, &MainWindow::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &MainWindow::restyle);
}

void MainWindow::setRootView(QWidget* view)
{
    setCentralWidget(view);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The quit road decides when the window goes away.
    event->ignore();
    Q_EMIT terminateRequested();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A key press arrives only when no shortcut took it: here, Quit's own when another window of
    // the app (the settings sheet, a question over it) is active.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && QKeySequence(key->keyCombination()) == m_quitAction->shortcut()
            && m_quitAction->isEnabled()) {
            m_quitAction->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::restyle()
{
    // The menu bar sits on the panel colour, set off from the content by a hairline.
    const AppTheme& theme = m_context.theme();
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar { background: %1; color: %2; border-bottom: 1px solid %3; padding: 2px 4px; }"
                                            "QMenuBar::item { padding: 4px 10px; border-radius: 4px; background: transparent; }"
                                            "QMenuBar::item:selected { background: %4; }")
                                 .arg(theme.backgroundPanel.qColor().name(), theme.text.qColor().name(),
                                      theme.border.qColor().name(), theme.backgroundElement.qColor().name()));
}

void MainWindow::retranslate()
{
    m_settingsAction->setText(MnemonicText::literal(L10n::settingsMenuItem(m_context.language())));
    m_quitAction->setText(MnemonicText::literal(L10n::quitMenuItem(m_context.language())));
}
