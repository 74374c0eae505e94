#pragma once

#include "AppStore.h"
#include "RootViewEnvironment.h"
#include "RootViewScreens.h"
#include "RootViewSettingsSheet.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QSplitter;
class QStackedLayout;
class QToolButton;
class RootViewErrorBanner;
class RootViewShareBanner;
class UiContext;

// The content of the main window. It picks the screen from the state: the sign-in screen until the
// user is signed in, then onboarding while it is pending, else the split view of the chat list and
// the detail column (the open chat, or the welcome screen when none is selected). It is the only
// writer of the UiContext (theme and language from the state) and turns the window's outside
// inputs into actions: opened links, the Delete key, the application going to the background.
//
// Once its first frame is painted it records "ui-ready" and sends `task`, whose effects it cancels
// when it goes away; it records "sidecar-pid" whenever the engine's pid changes to a value. It hosts the
// settings sheet (open while `showSettings`), the delete-chat alert (asked once per pending
// request; Delete sends `confirmDeletion`, and closing the alert in any way `cancelDeletion`),
// the error banner over the bottom edge (`lastError`) and the share banner over the top of the
// detail column (`activeShareLink`). It reads the state and sends actions, nothing else.
class RootView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { signIn, onboarding, main };
    static Screen screenFor(const AppFeature::State& state);

    RootView(AppStore& store, UiContext& context, RootViewScreens screens = RootViewScreens::placeholders(),
             RootViewEnvironment environment = RootViewEnvironment::live(), QWidget* parent = nullptr);
    ~RootView() override;

    Screen screen() const { return m_screen; }
    // The screen widgets made so far (null until first needed).
    QWidget* signInScreen() const { return m_signIn; }
    QWidget* onboardingScreen() const { return m_onboarding; }
    QWidget* sidebarScreen() const { return m_sidebar; }
    QWidget* chatScreen() const { return m_chat; }
    QWidget* welcomeScreen() const { return m_welcome; }
    RootViewSettingsSheet* settingsSheet() const { return m_sheet; }
    RootViewErrorBanner* errorBanner() const { return m_errorBanner; }
    RootViewShareBanner* shareBanner() const { return m_shareBanner; }

    // Links opened into the window; each becomes `handleIncomingURL`.
    void openLinks(const QList<QUrl>& links);
    // The application's state changed (Qt's counterpart of the scene phase).
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observeState();
    // Records "ui-ready" and sends `task`, once.
    void start();
    void showScreen(Screen screen);
    QWidget* mainPage();
    void showDetail(bool chatSelected);
    void restyle();
    void retranslate();

    void presentSettings(bool presented);
    void askDeletion(const AppFeature::PendingDeletionTarget& target);
    void closeDeletionAlert();
    void deletionAnswered(DeletionAnswer answer);
    void showError(const std::optional<QString>& message);
    void showShareLink(const std::optional<QString>& link);
    void placeErrorBanner();
    void placeShareBanner();

    AppStore& m_store;
    UiContext& m_context;
    RootViewScreens m_screens;
    RootViewEnvironment m_environment;

    Screen m_screen = Screen::main;
    QStackedLayout* m_pages = nullptr;
    QPointer<QWidget> m_signIn;
    QPointer<QWidget> m_onboarding;
    QPointer<QSplitter> m_main;
    QWidget* m_sidebarColumn = nullptr;
    QLabel* m_sidebarTitle = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QPointer<QWidget> m_sidebar;
    QWidget* m_detail = nullptr;
    QStackedLayout* m_detailPages = nullptr;
    QPointer<QWidget> m_chat;
    QPointer<QWidget> m_welcome;

    RootViewErrorBanner* m_errorBanner = nullptr;
    RootViewShareBanner* m_shareBanner = nullptr;
    QPointer<RootViewSettingsSheet> m_sheet;

    bool m_startScheduled = false;
    std::optional<StoreTask> m_task;
    bool m_deletionAlertOpen = false;
    quint64 m_deletionAsk = 0;
    std::function<void()> m_closeDeletionAlert;
};
