#include <QApplication>
#include <gtest/gtest.h>

namespace
{
// Kept for the whole process: the offscreen platform does not free its screen
// when the application object goes, which the leak checker would report.
QApplication* gpApp = nullptr;
}

// The leak checker's suppressions for system libraries (as in tests/lsan.supp),
// built in: the per-test environment of discovered tests does not always carry
// LSAN_OPTIONS.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgobject\n";
}

// The tests need an application object (event loop, timers, message boxes).
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gpApp = new QApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
