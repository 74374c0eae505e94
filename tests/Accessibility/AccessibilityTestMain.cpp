// Accessibility tests run the widgets the way a Linux desktop with a screen reader does: on X (a
// private Xvfb), with Qt's AT-SPI bridge on, registered with a private accessibility bus that the
// tests read over D-Bus like a screen reader. The offscreen platform never starts the bridge.

#include "PrivateDesktop.h"

#include "Support/PopupAccessibility.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no desktop.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    PrivateDesktop desktop;
    PrivateDesktop::current = &desktop;
    desktop.start();
    if (desktop.ready()) {
        qputenv("DISPLAY", desktop.display());
        qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.sessionBus());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Without a screen reader asking for it, Qt leaves the bridge off.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        qunsetenv("AT_SPI_BUS_ADDRESS");
    } else {
        // Each test reports why; the widgets still need some platform to exist.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // As the app's main does: before the application object.
    PopupAccessibility::install();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("QueltCodeAccessibilityTests"));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        result = RUN_ALL_TESTS();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    PrivateDesktop::current = nullptr;
    return result;
}
