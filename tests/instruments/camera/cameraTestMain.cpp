// Test entry: the camera needs an application object for its timers and queued signals,
// and a settings file of its own.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tcSettings.h"

int main(int argc, char** argv)
{
    QCoreApplication lcApp(argc, argv);
    QTemporaryDir lcDir;
    tcSettings::setSettingsFile(lcDir.filePath(QStringLiteral("quor.ini")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
