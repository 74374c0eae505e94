#include <gtest/gtest.h>

#include <QCoreApplication>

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
    return RUN_ALL_TESTS();
}
