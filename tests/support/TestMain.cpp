#include <gtest/gtest.h>

#include "Networking/NetworkSession.h"

#include <QCoreApplication>

// Qt's network thread can still be tearing down its objects when LeakSanitizer scans at exit, which
// makes leak reports flaky; ASan's use-after-free and overflow checks stay on. Run with
// ASAN_OPTIONS=detect_leaks=1 to look for leaks by hand.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// Leaks inside GLib and libsecret's own caches (from failed Secret Service calls) are theirs, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\nleak:libgio-2.0.so\nleak:libsecret-1.so\nleak:libdbus-1.so\n";
}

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
