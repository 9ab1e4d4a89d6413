// Entry point of the Qt test programs: an application object for event loops, timers and
// queued signals, and a settings file of the program's own so no test touches the user's.
#ifdef QUOR_TEST_GUI
#include <QApplication>
#include <QScreen>
#include <qpa/qwindowsysteminterface.h>
#else
#include <QCoreApplication>
#endif
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>

#include "tcSettings.h"
#ifdef QUOR_TSAN_QT_HANDOVER
#include "qtHandOverSanitizer.h"
#endif
#include "tcTestAnimationDriver.h"
#include "testWait.h"

// Leaks inside system libraries that Qt pulls in; not ours to mend. Built in, because test
// discovery runs the programs without the tests' environment.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgobject\nleak:libqoffscreen\n";
}

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_TEST_LEAK_CHECK 1
#endif
#endif

#ifdef QUOR_TEST_LEAK_CHECK
namespace
{
// Threads of this process, the main thread included; 0 when they cannot be counted.
int threadCount()
{
    DIR* lpDir = opendir("/proc/self/task");
    if (!lpDir)
        return 0;
    int lnCount = 0;
    while (const dirent* lpEntry = readdir(lpDir))
        lnCount += lpEntry->d_name[0] != '.';
    closedir(lpDir);
    return lnCount;
}

// The leak checker stops every thread at exit and reads its stacks and thread-local storage.
// A QThread counts as finished while its system thread is still ending (Qt does not join
// it), and a thread caught half way through its end can crash the checker ("Tracer caught
// signal 11"). Registered first, this runs after the library globals (the thread pools among
// them) are gone and just before the check: it waits for ending threads to be gone. Threads
// that live to the end (a vision library's worker pool) only cost the bound.
void waitForEndingThreads()
{
    waitUntil([] { return threadCount() <= 1; }, 2000);
}
}
#endif

int main(int argc, char** argv)
{
#ifdef QUOR_TEST_LEAK_CHECK
    std::atexit(waitForEndingThreads);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no application object.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // An empty home folder of the program's own: Qt keeps the file dialogs' state there
    // (QtProject.conf), the program its data folders, and the font configuration reads the
    // user's settings from it; none of that may carry from one run, or the user, to a test.
    QTemporaryDir lcHome;
    if (!lcHome.isValid())
        return 2;
    qputenv("HOME", QFile::encodeName(lcHome.path()));
    for (const char* lpVariable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qunsetenv(lpVariable);

#ifdef QUOR_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication lcApp(argc, argv);
#else
    QCoreApplication lcApp(argc, argv);
#endif
#ifdef QUOR_TSAN_QT_HANDOVER
    tnQtHandOver::install();
#endif
    QTemporaryDir lcDir;
    if (!lcDir.isValid())
        return 2;
    tcSettings::setSettingsFile(lcDir.filePath(QStringLiteral("quor.ini")));
    tcTestAnimationDriver lcAnimations;
    lcAnimations.install();

    const int lnResult = RUN_ALL_TESTS();
    // Animations start their timer through a queued call. One whose widget has gone stops at
    // its next step and deletes itself later.
    tnTestWait::settleOnce();
    if (!waitUntil([&] { return !lcAnimations.isRunning(); }))
        std::fprintf(stderr, "animations still running at exit\n");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#ifdef QUOR_TEST_GUI
    // The offscreen platform never frees its screens; remove them so the leak checker
    // reports only what the tests leak.
    for (QScreen* lpScreen : QGuiApplication::screens())
        QWindowSystemInterface::handleScreenRemoved(lpScreen->handle());
#endif
    return lnResult;
}
