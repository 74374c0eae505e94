#include <gtest/gtest.h>

#include <QCoreApplication>

// Every test executable runs its tests inside one Qt application object, on its main thread.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
