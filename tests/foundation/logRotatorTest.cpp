/*
 * Tests the daily log files: line format, midnight arithmetic, file names and purge, and the
 * rotation itself. The pure functions are called with fixed times. The rotation tests set folder
 * and prefix, call start(), wait for the file to open, log through Qt's own message functions and
 * read the file back. The message handler, the open file and the thread-id flag are shared by the
 * whole process, so these tests hold a tcHandlerReset to put them back. What happens at a fatal
 * message or at program exit is watched from outside, in child processes.
 */
#include "tcLogRotator.h"
#include "testEnv.h"
#include "testHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    // A fixed day in UTC, so that no daylight saving change can alter the expected delays.
    QDateTime utc(int anH, int anM, int anS = 0, int anMs = 0)
    {
        return QDateTime(QDate(2018, 8, 1), QTime(anH, anM, anS, anMs), Qt::UTC);
    }

    // Gives a file a chosen age. An ASSERT in this helper leaves the helper only, so the calling
    // test goes on after a failure.
    void touch(const QString& arPath, const QDateTime& arTime)
    {
        QFile lcFile(arPath);
        ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
        lcFile.write("old line\n");
        // The buffered text has to be written first; a write after setFileTime would set the
        // modification time to now again.
        lcFile.flush();
        ASSERT_TRUE(lcFile.setFileTime(arTime, QFileDevice::FileModificationTime));
    }

    // The first file is held back when at most 15 minutes (900000 ms) remain to midnight, so a
    // test waiting for it would have to wait as long. With the margin this is true from 23:44 on,
    // and those tests skip themselves.
    bool midnightIsNear()
    {
        // A minute of margin: the rotator reads the clock again when it starts.
        return tcLogRotator::msecsToNextMidnight(QDateTime::currentDateTime()) <= 900000 + 60000;
    }

    // Removes the handler and closes the log file when a test that started a rotator ends.
    struct tcHandlerReset
    {
        // Declare it after the temporary folder: locals are destroyed in reverse order, so the log
        // file is closed before the folder is removed. It also runs when an ASSERT leaves the test
        // early.
        ~tcHandlerReset()
        {
            qInstallMessageHandler(nullptr);
            // Without this the next test would still find the old path in currentLogFile(), which
            // the test with eight threads expects to be empty at its start.
            tcLogRotator::closeLogFile();
            tcLogRotator::setAddThreadId(false);
        }
    };
}

TEST(LogRotator, LineFormat)
{
    const QMessageLogContext lcNoContext;
    const QDateTime lcTime(QDate(2018, 8, 2), QTime(10, 15, 0, 123));
    EXPECT_EQ(tcLogRotator::formatLine(QtWarningMsg, lcNoContext, QStringLiteral("Disconnected"), lcTime),
              QByteArray("2018-08-02 10:15:00.123: :0 WARNING: Disconnected"));
    const struct { QtMsgType meType; const char* mpExpected; } lvCases[] = {
        { QtDebugMsg, "2018-08-02 10:15:00.123: :0 text" },
        { QtInfoMsg, "2018-08-02 10:15:00.123: :0 INFO: text" },
        { QtCriticalMsg, "2018-08-02 10:15:00.123: :0 CRITICAL: text" },
        { QtFatalMsg, "2018-08-02 10:15:00.123: :0 FATAL: text" },
    };
    for (const auto& lcCase : lvCases)
        EXPECT_EQ(tcLogRotator::formatLine(lcCase.meType, lcNoContext, QStringLiteral("text"), lcTime), QByteArray(lcCase.mpExpected));

    // File and line reach the output, function and category do not. The text is written as UTF-8:
    // the two bytes of the character come out unchanged.
    const QMessageLogContext lcContext("file.cpp", 42, "f", "default");
    EXPECT_EQ(tcLogRotator::formatLine(QtDebugMsg, lcContext, QString::fromUtf8("\xc3\xa4"), lcTime),
              QByteArray("2018-08-02 10:15:00.123: file.cpp:42 \xc3\xa4"));

    tcLogRotator::setAddThreadId(true);
    // The id is the kernel's, not the one of std::thread or QThread, and belongs to the thread
    // that calls formatLine.
    const QByteArray lcTid = QByteArray::number(static_cast<qulonglong>(syscall(SYS_gettid)));
    EXPECT_EQ(tcLogRotator::formatLine(QtInfoMsg, lcNoContext, QStringLiteral("x"), lcTime),
              "2018-08-02 10:15:00.123: :0 tid:" + lcTid + " INFO: x");
    // The flag is static and this test has no tcHandlerReset, so it is cleared by hand.
    tcLogRotator::setAddThreadId(false);
}

// With more than 15 minutes left the first file opens after 5 ms; otherwise the whole time to
// midnight is waited out, so no file is begun for the last minutes of a day. At 23:44:59.999 there
// are 900001 ms left, giving 5; at 23:45 there are exactly 900000, which is returned as it is.
TEST(LogRotator, FirstFileAndMidnightTimes)
{
    EXPECT_EQ(tcLogRotator::firstDelayMs(utc(10, 0)), 5);
    EXPECT_EQ(tcLogRotator::firstDelayMs(utc(23, 44)), 5);
    EXPECT_EQ(tcLogRotator::firstDelayMs(utc(23, 44, 59, 999)), 5);
    EXPECT_EQ(tcLogRotator::firstDelayMs(utc(23, 45)), 900000);
    EXPECT_EQ(tcLogRotator::firstDelayMs(utc(23, 50)), 600000);
    // Exactly at midnight the next one is meant, so the result is a full day and not 0, which
    // would make a timer fire at once.
    EXPECT_EQ(tcLogRotator::msecsToNextMidnight(utc(0, 0)), 86400000);
    EXPECT_EQ(tcLogRotator::msecsToNextMidnight(utc(23, 59, 59, 999)), 1);
}

// Local time and fixed offsets east and west of Greenwich: midnight is found, and no warning
// (which the rotator would write into the log it keeps) is given on the way.
TEST(LogRotator, MidnightInLocalTimeAndFixedOffsetsWarnsOfNothing)
{
    tcEnvGuard lcTz("TZ");
    for (const char* lpZone : { "UTC", "Pacific/Chatham", "America/St_Johns" })
    {
        SCOPED_TRACE(lpZone);
        qputenv("TZ", lpZone);
        // Made anew for each zone, so a warning is reported under the zone that caused it.
        tcMessageCapture lcMessages;
        const QDateTime lcLocal(QDate(2018, 8, 1), QTime(23, 0), Qt::LocalTime);
        EXPECT_EQ(tcLogRotator::msecsToNextMidnight(lcLocal), 3600000);
        EXPECT_EQ(tcLogRotator::firstDelayMs(lcLocal.addSecs(50 * 60)), 600000);
        // The offsets are -3:30, 0 and +12:45 in seconds, so that hours which are not whole are
        // covered too.
        for (int lnOffset : { -(3 * 3600 + 1800), 0, 12 * 3600 + 2700 })
        {
            const QDateTime lcFixed(QDate(2018, 8, 1), QTime(23, 0), Qt::OffsetFromUTC, lnOffset);
            EXPECT_EQ(tcLogRotator::msecsToNextMidnight(lcFixed), 3600000) << lnOffset;
        }
        EXPECT_TRUE(lcMessages.messages().isEmpty()) << lcMessages.messages().join('\n').toStdString();
    }
}

TEST(LogRotator, MidnightOnDaylightSavingDays)
{
    const QTimeZone lcZone("Europe/Berlin");
    if (!lcZone.isValid())
        GTEST_SKIP() << "no time zone data";
    // 29 March 2026 has 23 hours, 25 October 2026 has 25.
    const QDateTime lcSpring(QDate(2026, 3, 29), QTime(0, 30), lcZone);
    // From 00:30 the clock shows 23.5 hours to midnight, but one of them is skipped: 22.5 hours,
    // or 81000000 ms. Subtracting wall clock times would be an hour off.
    EXPECT_EQ(tcLogRotator::msecsToNextMidnight(lcSpring), (22 * 3600 + 1800) * 1000LL);
    const QDateTime lcAutumn(QDate(2026, 10, 25), QTime(0, 30), lcZone);
    // Here one hour comes twice, so 24.5 hours pass, or 88200000 ms.
    EXPECT_EQ(tcLogRotator::msecsToNextMidnight(lcAutumn), (24 * 3600 + 1800) * 1000LL);
    const QDateTime lcLateSpring(QDate(2026, 3, 29), QTime(23, 50), lcZone);
    EXPECT_EQ(tcLogRotator::firstDelayMs(lcLateSpring), 600000);
    EXPECT_EQ(lcSpring.addMSecs(tcLogRotator::msecsToNextMidnight(lcSpring)).toTimeZone(lcZone).time(), QTime(0, 0));
}

// The rotator is not started here; naming, matching and purging work from folder and prefix alone.
TEST(LogRotator, FileNamesAndPurge)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    tcLogRotator lcRotator(false);
    tcHandlerReset lcReset;
    lcRotator.setLogDir(lcDir.path());
    lcRotator.setPrefix(QStringLiteral("quor"));
    const QDateTime lcMidnight(QDate(2018, 8, 2), QTime(0, 0));
    EXPECT_EQ(lcRotator.logFileName(lcMidnight), lcDir.path() + QStringLiteral("/quor_2018-08-02-00-00-00.txt"));
    // A slash at the end of the folder must not be doubled in the path.
    lcRotator.setLogDir(lcDir.path() + QLatin1Char('/'));
    EXPECT_EQ(lcRotator.logFileName(lcMidnight), lcDir.path() + QStringLiteral("/quor_2018-08-02-00-00-00.txt"));
    // The whole name has to match: prefix, date with time of day, and .txt as the very end.
    EXPECT_TRUE(lcRotator.isLogFileName(QStringLiteral("quor_2018-08-02-00-00-00.txt")));
    EXPECT_FALSE(lcRotator.isLogFileName(QStringLiteral("quor_2018-08-02.txt")));
    EXPECT_FALSE(lcRotator.isLogFileName(QStringLiteral("other_2018-08-02-00-00-00.txt")));
    EXPECT_FALSE(lcRotator.isLogFileName(QStringLiteral("quor_2018-08-02-00-00-00.txt.bak")));

    // Age is judged by modification time, not by the date in the name: both quor files carry dates
    // of 2018, yet the one changed 6 days ago stays and the one of 8 days ago goes. Hence the
    // times are set relative to the real clock.
    const QDateTime lcNow = QDateTime::currentDateTime();
    const QString lcEight = lcDir.filePath(QStringLiteral("quor_2018-07-25-00-00-00.txt"));
    const QString lcSix = lcDir.filePath(QStringLiteral("quor_2018-07-27-00-00-00.txt"));
    const QString lcForeign = lcDir.filePath(QStringLiteral("notes_2018-07-01-00-00-00.txt"));
    const QString lcOtherSuffix = lcDir.filePath(QStringLiteral("quor_2018-07-01-00-00-00.log"));
    touch(lcEight, lcNow.addDays(-8));
    touch(lcSix, lcNow.addDays(-6));
    touch(lcForeign, lcNow.addDays(-30));
    touch(lcOtherSuffix, lcNow.addDays(-30));
    ASSERT_TRUE(QDir(lcDir.path()).mkdir(QStringLiteral("quor_2018-07-01-00-00-00.txt")));

    lcRotator.removeOldLogFiles(lcNow);
    EXPECT_FALSE(QFileInfo::exists(lcEight));
    EXPECT_TRUE(QFileInfo::exists(lcSix));
    EXPECT_TRUE(QFileInfo::exists(lcForeign));
    EXPECT_TRUE(QFileInfo::exists(lcOtherSuffix));
    EXPECT_TRUE(QFileInfo(lcDir.filePath(QStringLiteral("quor_2018-07-01-00-00-00.txt"))).isDir());
}

TEST(LogRotator, LinesFromEightThreadsAreWholeInTheDailyFile)
{
    if (midnightIsNear())
        GTEST_SKIP() << "the first file waits for midnight";
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    // Neither level of this folder exists yet; the rotator has to create both.
    const QString lcLogDir = lcDir.filePath(QStringLiteral("logs/sub"));
    // On the heap, so that it can be destroyed before the file is read back.
    auto* lpRotator = new tcLogRotator(true);
    tcHandlerReset lcReset;
    lpRotator->setLogDir(lcLogDir);
    lpRotator->setPrefix(QStringLiteral("quor"));
    // The spy has to be connected before start(), or the opening signal could be missed.
    QSignalSpy lcOpened(lpRotator, &tcLogRotator::logFileOpened);
    EXPECT_TRUE(tcLogRotator::currentLogFile().isEmpty());
    lpRotator->start();
    tcLogRotator::setAddThreadId(true);
    ASSERT_TRUE(waitUntil([&]() { return lcOpened.count() == 1; }));
    const QString lcFile = lcOpened.at(0).at(0).toString();
    EXPECT_EQ(tcLogRotator::currentLogFile(), lcFile);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^quor_\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.txt$"))
                    .match(QFileInfo(lcFile).fileName()).hasMatch()) << lcFile.toStdString();
    EXPECT_EQ(QFileInfo(lcFile).absolutePath(), QFileInfo(lcLogDir).absoluteFilePath());

    const int lnThreads = 8;
    const int lnLines = 2000;
    // Short ASCII lines, and from one thread lines over a kilobyte with characters beyond ASCII.
    const QString lvPayloads[2] = { QString(120, QLatin1Char('x')), QString::fromUtf8("\xc2\xb5m \xe2\x82\xac").repeated(180) };
    std::vector<std::thread> lvThreads;
    // Sized before the threads start: each thread writes its own element, so no lock is needed,
    // and the values are read only after the join.
    std::vector<long> lvTids(lnThreads, 0);
    for (int t = 0; t < lnThreads; ++t)
    {
        lvThreads.emplace_back([t, &lvPayloads, &lvTids]() {
            lvTids[t] = static_cast<long>(syscall(SYS_gettid));
            // Thread 1 takes the long text: 7 bytes repeated 180 times make 1260 bytes per line,
            // the others write 120.
            const QByteArray lcPayload = lvPayloads[t == 1 ? 1 : 0].toUtf8();
            for (int i = 0; i < lnLines; ++i)
            {
                if (i % 2)
                    qWarning("T%d L%d %s", t, i, lcPayload.constData());
                else
                    qDebug("T%d L%d %s", t, i, lcPayload.constData());
            }
        });
    }
    for (std::thread& lcThread : lvThreads)
        lcThread.join();
    // Logged after the joins, so it follows the lines of the threads.
    qInfo("last line");
    delete lpRotator;

    QFile lcRead(lcFile);
    ASSERT_TRUE(lcRead.open(QIODevice::ReadOnly));
    const QList<QByteArray> lvRawLines = lcRead.readAll().split('\n');
    // Captures thread id, level word, thread number, line number and text. The thread number is a
    // single digit, so lnThreads may not go above 10. The ":0" holds where Qt's messages carry no
    // file and line, which depends on QT_MESSAGELOGCONTEXT in the build.
    const QRegularExpression lcLine(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: :0 tid:(\\d+) (WARNING: )?T(\\d) L(\\d+) (.*)$"));
    std::vector<std::vector<int>> lvSeen(lnThreads, std::vector<int>(lnLines, 0));
    int lnParsed = 0;
    bool lbLastSeen = false;
    for (const QByteArray& lcRaw : lvRawLines)
    {
        // Passes over what the threads did not write, such as the empty piece after the final
        // newline. A damaged line skipped here by mistake still shows, because lnParsed then falls
        // short.
        if (lcRaw.isEmpty() || lcRaw.contains("tcIndicator") || !lcRaw.contains(" T"))
        {
            lbLastSeen = lbLastSeen || lcRaw.endsWith("INFO: last line");
            continue;
        }
        const QRegularExpressionMatch lcMatch = lcLine.match(QString::fromUtf8(lcRaw));
        ASSERT_TRUE(lcMatch.hasMatch()) << "torn line: " << lcRaw.toStdString();
        const int lnThread = lcMatch.captured(3).toInt();
        const int lnIndex = lcMatch.captured(4).toInt();
        // Has to stop the test, as the number is used as an index into lvSeen below.
        ASSERT_LT(lnIndex, lnLines);
        EXPECT_EQ(lcMatch.captured(1).toLong(), lvTids[lnThread]);
        EXPECT_EQ(!lcMatch.captured(2).isEmpty(), lnIndex % 2 == 1);
        ASSERT_EQ(lcMatch.captured(5), lvPayloads[lnThread == 1 ? 1 : 0]) << "torn line: " << lcRaw.left(200).toStdString();
        ++lvSeen[lnThread][lnIndex];
        ++lnParsed;
    }
    EXPECT_TRUE(lbLastSeen);
    // 8 threads with 2000 lines make 16000. Together with the count of exactly 1 per line below,
    // this rules out lost as well as doubled lines.
    EXPECT_EQ(lnParsed, lnThreads * lnLines);
    for (int t = 0; t < lnThreads; ++t)
        for (int i = 0; i < lnLines; ++i)
            ASSERT_EQ(lvSeen[t][i], 1) << "thread " << t << " line " << i;
}

// The settings or shutdown code may stop the rotation from any thread: the timer, which
// only its own thread may stop, is stopped there before stop() returns.
TEST(LogRotator, StopFromAnotherThreadEndsTheRotation)
{
    if (midnightIsNear())
        GTEST_SKIP() << "the first file waits for midnight";
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    auto* lpRotator = new tcLogRotator(true);
    tcHandlerReset lcReset;
    lpRotator->setLogDir(lcDir.path());
    lpRotator->setPrefix(QStringLiteral("quor"));
    QSignalSpy lcOpened(lpRotator, &tcLogRotator::logFileOpened);
    lpRotator->start();
    // Waits for both, so that stop() meets a rotation that is really running and not one still
    // being set up.
    ASSERT_TRUE(waitUntil([&]() { return lcOpened.count() == 1 && lpRotator->isRotating(); }));
    std::thread lcOther([lpRotator]() { lpRotator->stop(); });
    lcOther.join();
    EXPECT_FALSE(lpRotator->isRotating());
    lpRotator->stop();   // again, from the thread that made it
    EXPECT_FALSE(lpRotator->isRotating());
    delete lpRotator;
}

TEST(LogRotator, RotatorWithoutOwnThreadOpensFromEventLoop)
{
    if (midnightIsNear())
        GTEST_SKIP() << "the first file waits for midnight";
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    // With false there is no thread of its own, so the file opens only while this thread's event
    // loop runs, which has to happen during the wait below.
    tcLogRotator lcRotator(false);
    tcHandlerReset lcReset;
    lcRotator.setLogDir(lcDir.path());
    lcRotator.setPrefix(QStringLiteral("plain"));
    QSignalSpy lcOpened(&lcRotator, &tcLogRotator::logFileOpened);
    lcRotator.start();
    ASSERT_TRUE(waitUntil([&]() { return lcOpened.count() == 1; }));
    qWarning("Disconnected");
    lcRotator.stop();
    // stop() ends the rotation but keeps the path, so the file can still be found here.
    QFile lcRead(tcLogRotator::currentLogFile());
    ASSERT_TRUE(lcRead.open(QIODevice::ReadOnly));
    EXPECT_TRUE(lcRead.readAll().endsWith(": :0 WARNING: Disconnected\n"));
}

TEST(LogRotator, UnwritableFolderLeavesOnlyStandardError)
{
    if (midnightIsNear())
        GTEST_SKIP() << "the first file waits for midnight";
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    // A plain file where a folder is needed makes the creation fail even for root, whom missing
    // write permission would not stop.
    QFile lcBlocker(lcDir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(lcBlocker.open(QIODevice::WriteOnly));
    lcBlocker.close();
    tcLogRotator lcRotator(false);
    tcHandlerReset lcReset;
    lcRotator.setLogDir(lcDir.filePath(QStringLiteral("blocker/logs")));
    lcRotator.setPrefix(QStringLiteral("quor"));
    QSignalSpy lcOpened(&lcRotator, &tcLogRotator::logFileOpened);
    lcRotator.start();
    // The opened signal does not come in this case. The path is set even when opening fails, so it
    // shows that the attempt has been made.
    ASSERT_TRUE(waitUntil([&]() { return !tcLogRotator::currentLogFile().isEmpty(); }));
    qWarning("goes to standard error only");
    EXPECT_EQ(lcOpened.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(tcLogRotator::currentLogFile()));
}

// qFatal aborts the process, so it has to happen in a child. The child works out its own first
// delay, and near midnight it would outlast the 60 seconds allowed below.
TEST(LogRotator, FatalMessageIsWrittenThenAborts)
{
    if (midnightIsNear())
        GTEST_SKIP() << "the first file waits for midnight";
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    QProcess lcChild;
    lcChild.start(QStringLiteral(FATAL_CHILD_PATH), { lcDir.path() });
    ASSERT_TRUE(lcChild.waitForFinished(60000));
    EXPECT_EQ(lcChild.exitStatus(), QProcess::CrashExit);
    const QStringList lvFiles = QDir(lcDir.path()).entryList({ QStringLiteral("fatal_*.txt") }, QDir::Files);
    ASSERT_EQ(lvFiles.size(), 1);
    QFile lcRead(lcDir.filePath(lvFiles.at(0)));
    ASSERT_TRUE(lcRead.open(QIODevice::ReadOnly));
    // Trimming takes off the final newline; otherwise the last element would be empty and not the
    // fatal line.
    const QList<QByteArray> lvLines = lcRead.readAll().trimmed().split('\n');
    // Guards the index size() - 2 below.
    ASSERT_GE(lvLines.size(), 2);
    EXPECT_TRUE(lvLines.at(lvLines.size() - 2).endsWith(": :0 WARNING: before the end"));
    EXPECT_TRUE(lvLines.last().endsWith(": :0 FATAL: fatal test message 42")) << lvLines.last().toStdString();
    EXPECT_TRUE(lcChild.readAllStandardError().contains("FATAL: fatal test message 42"));
}

// The program's order at exit: the rotator (own thread) outlives the application object. Its
// timer goes in its own thread, so the end warns of nothing; lines up to the end are logged.
TEST(LogRotator, RotatorDestroyedAfterTheApplicationEndsWithoutWarnings)
{
    if (midnightIsNear())
        GTEST_SKIP() << "the first file waits for midnight";
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    QProcess lcChild;
    lcChild.start(QStringLiteral(EXIT_CHILD_PATH), { lcDir.path() });
    ASSERT_TRUE(lcChild.waitForFinished(60000));
    EXPECT_EQ(lcChild.exitStatus(), QProcess::NormalExit);
    // The child returns the result of its event loop, 0 after quit(), so this also shows that the
    // log file was opened and its signal arrived.
    EXPECT_EQ(lcChild.exitCode(), 0);
    const QByteArray lcErr = lcChild.readAllStandardError();
    // Part of the warning Qt gives when a timer is stopped from a thread other than its own.
    EXPECT_FALSE(lcErr.contains("Timers cannot be stopped")) << lcErr.toStdString();
    EXPECT_TRUE(lcErr.contains("WARNING: application ends")) << lcErr.toStdString();
    const QStringList lvFiles = QDir(lcDir.path()).entryList({ QStringLiteral("exit_*.txt") }, QDir::Files);
    ASSERT_EQ(lvFiles.size(), 1);
    QFile lcRead(lcDir.filePath(lvFiles.at(0)));
    ASSERT_TRUE(lcRead.open(QIODevice::ReadOnly));
    const QByteArray lcLog = lcRead.readAll();
    // The child logs this line just before its application object goes, so nothing may be added to
    // the file while application and rotator are destroyed.
    EXPECT_TRUE(lcLog.trimmed().endsWith("WARNING: application ends")) << lcLog.toStdString();
}

// Echoing only warnings to standard error (the headless demo's choice) keeps every line in
// the log file; by default every line goes to both.
TEST(LogRotator, WarningsOnlyEchoKeepsEveryLineInTheFile)
{
    if (midnightIsNear())
        GTEST_SKIP() << "the first file waits for midnight";
    for (bool lbWarningsOnly : {false, true})
    {
        // A new folder for each pass, so that the count of exactly one log file holds in the
        // second pass too.
        QTemporaryDir lcDir;
        ASSERT_TRUE(lcDir.isValid());
        QProcess lcChild;
        QStringList lvArgs = {lcDir.path()};
        if (lbWarningsOnly)
            lvArgs << QStringLiteral("warnings-only");
        lcChild.start(QStringLiteral(EXIT_CHILD_PATH), lvArgs);
        ASSERT_TRUE(lcChild.waitForFinished(60000));
        ASSERT_EQ(lcChild.exitCode(), 0);
        const QByteArray lcErr = lcChild.readAllStandardError();
        EXPECT_TRUE(lcErr.contains("WARNING: application ends")) << lcErr.toStdString();
        // Tested for equality, so both directions count: the line must be present by default and
        // absent with warnings-only.
        EXPECT_EQ(lcErr.contains("a debug line"), !lbWarningsOnly) << lcErr.toStdString();
        EXPECT_EQ(lcErr.contains("INFO: an information line"), !lbWarningsOnly) << lcErr.toStdString();
        const QStringList lvFiles = QDir(lcDir.path()).entryList({QStringLiteral("exit_*.txt")}, QDir::Files);
        ASSERT_EQ(lvFiles.size(), 1);
        QFile lcRead(lcDir.filePath(lvFiles.at(0)));
        ASSERT_TRUE(lcRead.open(QIODevice::ReadOnly));
        const QByteArray lcLog = lcRead.readAll();
        for (const char* lpLine : {"a debug line", "INFO: an information line", "WARNING: application ends"})
            EXPECT_TRUE(lcLog.contains(lpLine)) << lpLine << " in\n" << lcLog.toStdString();
    }
}
