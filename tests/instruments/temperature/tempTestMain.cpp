#include <QApplication>
#include <gtest/gtest.h>

// The tests need an application object (event loop, timers, message boxes).
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
