// Test entry point: the widget tests need an application object.
#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (test discovery) needs no application; the offscreen platform
    // plugin would otherwise report its own leaks where no suppressions apply.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication lcApp(argc, argv);
    lcApp.setApplicationName(QStringLiteral("foundation_tests"));
    const int lnResult = RUN_ALL_TESTS();
    // The offscreen platform plugin never frees its screens; remove them so the leak checker
    // reports only what the tests leak.
    for (QScreen* lpScreen : QGuiApplication::screens())
        QWindowSystemInterface::handleScreenRemoved(lpScreen->handle());
    return lnResult;
}
