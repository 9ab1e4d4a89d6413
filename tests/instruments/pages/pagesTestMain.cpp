#include <QApplication>
#include <gtest/gtest.h>

#include "tnSystem.h"

namespace
{
// Kept for the whole process: the offscreen platform does not free its screen when the
// application object goes, which the leak checker would report.
QApplication* gpApp = nullptr;
}

// Suppressions for system libraries, built in: discovered tests do not always carry
// LSAN_OPTIONS.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgobject\nleak:libaravis\nleak:libgio\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gpApp = new QApplication(argc, argv);
    QApplication::setApplicationName("quor");
    tnSystem::registerMetaTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
