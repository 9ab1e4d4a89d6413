// Test entry of the lighting tests: an application object for the event loop and a
// settings file of the test's own. No widgets, so no platform plugin is loaded.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tcSettings.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication lcApp(argc, argv);
    QTemporaryDir lcDir;
    if (!lcDir.isValid())
        return 2;
    gsSettingsFile = lcDir.filePath(QStringLiteral("quor.ini"));
    return RUN_ALL_TESTS();
}
