// Test entry of the lighting tests: a widget application (the controls window is a
// message box) and a settings file of the test's own.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tcSettings.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication lcApp(argc, argv);
    QTemporaryDir lcDir;
    if (!lcDir.isValid())
        return 2;
    gsSettingsFile = lcDir.filePath(QStringLiteral("quor.ini"));
    return RUN_ALL_TESTS();
}
