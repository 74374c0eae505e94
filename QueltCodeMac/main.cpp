#include "Shell/AppDelegate.h"
#include "Shell/MainWindow.h"
#include "Shell/SingleInstance.h"
#include "Shell/TerminationSignalWatcher.h"
#include "Shell/Updater.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"
#include "Views/QueltLogoMark.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>
#include <QtDebug>

namespace {

// Where links opened from outside go. The root view turns each into `handleIncomingURL`; until the
// store is wired they only bring the window forward. A link may carry a sign-in token: never log it.
void routeIncomingLinks(MainWindow& window, const QList<QUrl>& links)
{
    window.showNormal();
    window.raise();
    window.activateWindow();
    for (const QUrl& link : links)
        qInfo().noquote() << "[QueltCode] Incoming link for" << link.host();
}

} // namespace

int main(int argc, char** argv)
{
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
    // Once the store exists: delegate.setCancelStoreEffects([&store] { store.cancelAll(); });
    MainWindow window(ui, updater);
    const TerminationSignalWatcher terminationSignals({SIGTERM, SIGINT});

    QObject::connect(&terminationSignals, &TerminationSignalWatcher::terminationRequested, &delegate,
                     &AppDelegate::requestTerminate);
    QObject::connect(&window, &MainWindow::terminateRequested, &delegate, &AppDelegate::requestTerminate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // Once the store exists, the settings item sends `setSettingsPresented` with true.
    QObject::connect(&instance, &SingleInstance::activated, &window,
                     [&window](const QList<QUrl>& links) { routeIncomingLinks(window, links); });

    delegate.applicationDidFinishLaunching();
    window.show();
    if (!launchLinks.isEmpty())
        QTimer::singleShot(0, &window, [&window, launchLinks] { routeIncomingLinks(window, launchLinks); });
    return app.exec();
}
