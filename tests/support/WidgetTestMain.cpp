#include <gtest/gtest.h>

#include "Networking/NetworkSession.h"

#include <QApplication>
#include <QStyleFactory>

// Widget tests run inside one QApplication on the offscreen platform, with the style the app uses,
// so that screenshots look the same on every machine.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const int result = RUN_ALL_TESTS();
    sharedNetworkManager().clearConnectionCache();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
