#include "Chat/PastedDataStore.h"
#include "Shell/AppDelegate.h"
#include "Shell/AppScreens.h"
#include "Shell/AppStore.h"
#include "Shell/MainWindow.h"
#include "Shell/RootView.h"
#include "Shell/SingleInstance.h"
#include "Shell/TerminationSignalWatcher.h"
#include "Shell/Updater.h"
#include "State/AppFeatureReducer.h"
#include "Support/PopupAccessibility.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"
#include "Views/QueltLogoMark.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

namespace {

// Links opened from outside bring the window forward and go to the root view, which sends each as
// `handleIncomingURL`. A link may carry a sign-in token: never log it.
void routeIncomingLinks(MainWindow& window, RootView& root, const QList<QUrl>& links)
{
    window.showNormal();
    window.raise();
    window.activateWindow();
    root.openLinks(links);
}

} // namespace

int main(int argc, char** argv)
{
    PopupAccessibility::install();
    QApplication app(argc, argv);
    // The preferences (QSettings) live under these names: ~/.config/QueltCode/QueltCode.conf.
    QApplication::setOrganizationName(QStringLiteral("QueltCode"));
    QApplication::setApplicationName(QStringLiteral("QueltCode"));
    QApplication::setApplicationVersion(QStringLiteral(QUELT_APP_VERSION));

    // A later launch hands its links to the running app and ends here, before anything touches the
    // engine, its pid file or the profile.
    const QString serverPath = SingleInstance::defaultServerPath();
    const QList<QUrl> launchLinks = SingleInstance::linksFromArguments(QApplication::arguments().mid(1));
    if (SingleInstance::handToRunningInstance(serverPath, launchLinks))
        return 0;
    SingleInstance instance(serverPath);
    if (!instance.listen() && SingleInstance::handToRunningInstance(serverPath, launchLinks))
        return 0;

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Closing the window is a terminate request; the quit road ends the app.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QueltLogoMark::pixmap(256)));

    UiContext ui;
    ThemeStyle::follow(ui);
    const Updater updater;
    AppDelegate delegate(AppDelegate::Environment::live());
    // The one store, for the whole run. Nothing runs until the root view sends `task`.
    AppStore store(AppFeature::State{}, AppFeature::Reducer::live());
    // Effects hold replies and timers that must go before the Qt objects they use.
    delegate.setCancelStoreEffects([&store] { store.cancelAll(); });

    MainWindow window(ui, updater);
    auto* root = new RootView(store, ui, appScreens(ComposerChoosers::live(), PastedDataStore::live()),
                               RootViewEnvironment::live());
    window.setRootView(root);
    const TerminationSignalWatcher terminationSignals({SIGTERM, SIGINT});

    QObject::connect(&terminationSignals, &TerminationSignalWatcher::terminationRequested, &delegate,
                     &AppDelegate::requestTerminate);
    QObject::connect(&window, &MainWindow::terminateRequested, &delegate, &AppDelegate::requestTerminate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(&window, &MainWindow::settingsRequested, &window,
                     [&store] { store.send(AppFeature::actions::SetSettingsPresented{.presented = true}); });
    QObject::connect(&instance, &SingleInstance::activated, &window,
                     [&window, root](const QList<QUrl>& links) { routeIncomingLinks(window, *root, links); });

    delegate.applicationDidFinishLaunching();
    window.show();
    if (!launchLinks.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, root, launchLinks] { routeIncomingLinks(window, *root, launchLinks); });
    }
    return app.exec();
}
