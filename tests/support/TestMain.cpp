#include <gtest/gtest.h>

#include "Networking/NetworkSession.h"

#include <QCoreApplication>

// Every test executable runs its tests inside one Qt application object, on its main thread.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Idle keep-alive connections would otherwise be freed by Qt's network thread during exit.
    sharedNetworkManager().clearConnectionCache();
    // Replies and timers handed to deleteLater() by the last test go now, not as leaks at exit.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
