#include <QCoreApplication>
#include <gtest/gtest.h>

// The stage tests need an application object for queued signals and timers.
int main(int argc, char **argv)
{
    QCoreApplication lcApp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
