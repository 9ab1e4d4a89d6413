// Playback of OTG record files: entry parsing, end of file, loop, bad entries, speed.
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "otgTestSupport.h"
#include "tcOTGInterface.h"

using namespace tnOtgTest;

namespace
{
    // Each test gets its own folder for OTG files, a tcOTGInterface and a receiver that collects
    // the records, errors and stop counts the interface reports. Tests either call playOTGData by
    // hand, one call for one tick, or start the stream and let the timer do it.
    class tcOTGPlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(mcDir.isValid());
            mpOtg = tcOTGInterface::instance();
            mpReceiver.reset(new tcOtgReceiver(mpOtg));
        }
        void TearDown() override
        {
            // The receiver was built on the interface's pointer, so it goes before the interface
            // does.
            mpReceiver.reset();
            // The test owns what instance() returned and deletes it, so a later instance() call
            // has to hand out a new object rather than this pointer.
            delete mpOtg;
        }
        QString path(const QString& arName) const { return mcDir.filePath(arName); }
        // Lets queued signals arrive; everything in these tests is emitted directly anyway.
        void settle() { QCoreApplication::processEvents(); }

        QTemporaryDir mcDir;
        // Null until SetUp has got past its folder check. TearDown runs even when that check
        // fails, and deleting null does nothing.
        tcOTGInterface* mpOtg = nullptr;
        std::unique_ptr<tcOtgReceiver> mpReceiver;
    };

    // Builds anCount intact entries with scan indices counting up from 100. An entry is an 8-byte
    // header and an 8432-byte record, so entries(3) holds 100, 101 and 102 in 3 * 8440 = 25320
    // bytes.
    QByteArray entries(int anCount)
    {
        QByteArray lcBytes;
        for (int i = 0; i < anCount; ++i)
        {
            lcBytes += entryBytes(makeRecord(static_cast<uint16_t>(100 + i)));
        }
        return lcBytes;
    }

    // What one tick does: the record it emits (-1: none) and the reports it makes.
    struct tsTick
    {
        int mnScan;
        QStringList mvReports;  // "finished" or "read error"
    };

    struct tsCase
    {
        const char* mpName;
        // Called when the case runs, just before its file is written. Lambdas that capture by
        // reference use byte arrays declared ahead of the table, which outlive it.
        std::function<QByteArray()> mfContent;
        bool mbLoop;
        std::vector<tsTick> mvTicks;
        // Also the expected count of ends, and 0 here means that the file must still be open after
        // the last tick. The table therefore uses only 0 and 1.
        int mnStoppedAfter;  // otgStopped count after the last tick
    };

    const QString F = QStringLiteral("finished");
    const QString R = QStringLiteral("read error");
}

TEST_F(tcOTGPlaybackTest, TicksFollowTheFileContent)
{
    // Half a header: the four magic bytes in the order they have on disk, with no length behind
    // them. Playback treats this like a plain end of file, not as a read error.
    const QByteArray lcTruncatedHeader = entries(1) + QByteArray("\xAB\x0D\xED\xFE", 4);
    // The header of entry 2 is whole, but only 100 of its 8432 body bytes follow. This is the case
    // that gives a read error.
    const QByteArray lcTruncatedBody = entries(1) + entryBytes(makeRecord(101)).left(8 + 100);
    // The magic of entry 2 is one too high, and an intact entry 102 follows it. That record must
    // never be played: after a bad header playback does not search for the next good one.
    const QByteArray lcBadMagic2 = entries(1) + entryBytes(makeRecord(101), 0xFEED0DACu) + entryBytes(makeRecord(102));
    const QByteArray lcBadLength2 = entries(1) + entryBytes(makeRecord(101), 0xFEED0DABu, 8431u);
    // With loop on, the tick that meets the end reports it, goes back to the start and plays the
    // first record at once. For "two, loop", ticks 1 and 2 give 100 and 101, and tick 3 gives
    // "finished" and 100 together. If the first entry cannot be played either, as in an empty
    // file, there is one report and playback stops, so a loop cannot spin on a useless file.
    const std::vector<tsCase> lvCases = {
        { "empty", [] { return QByteArray(); }, false, { { -1, { F } } }, 1 },
        { "empty, loop", [] { return QByteArray(); }, true, { { -1, { F } } }, 1 },
        { "one", [] { return entries(1); }, false, { { 100, {} }, { -1, { F } } }, 1 },
        { "one, loop", [] { return entries(1); }, true, { { 100, {} }, { 100, { F } }, { 100, { F } } }, 0 },
        { "two", [] { return entries(2); }, false, { { 100, {} }, { 101, {} }, { -1, { F } } }, 1 },
        { "two, loop", [] { return entries(2); }, true,
          { { 100, {} }, { 101, {} }, { 100, { F } }, { 101, {} }, { 100, { F } } }, 0 },
        { "three", [] { return entries(3); }, false, { { 100, {} }, { 101, {} }, { 102, {} }, { -1, { F } } }, 1 },
        { "three, loop", [] { return entries(3); }, true, { { 100, {} }, { 101, {} }, { 102, {} }, { 100, { F } } }, 0 },
        { "truncated header", [&] { return lcTruncatedHeader; }, false, { { 100, {} }, { -1, { F } } }, 1 },
        { "truncated header, loop", [&] { return lcTruncatedHeader; }, true, { { 100, {} }, { 100, { F } } }, 0 },
        { "truncated body", [&] { return lcTruncatedBody; }, false, { { 100, {} }, { -1, { R } } }, 1 },
        { "truncated body, loop", [&] { return lcTruncatedBody; }, true, { { 100, {} }, { 100, { R } } }, 0 },
        { "bad magic in entry 2", [&] { return lcBadMagic2; }, false, { { 100, {} }, { -1, { F } } }, 1 },
        { "bad magic in entry 2, loop", [&] { return lcBadMagic2; }, true, { { 100, {} }, { 100, { F } }, { 100, { F } } }, 0 },
        { "bad first entry, loop", [] { return entryBytes(makeRecord(100), 0x12345678u); }, true, { { -1, { F } } }, 1 },
        { "bad length in entry 2", [&] { return lcBadLength2; }, false, { { 100, {} }, { -1, { F } } }, 1 },
        { "header only, loop", [] { return entryBytes(makeRecord(100)).left(8); }, true, { { -1, { R } } }, 1 },
    };

    for (const tsCase& lcCase : lvCases)
    {
        SCOPED_TRACE(lcCase.mpName);
        const QString lcFile = path(QString::fromLatin1(lcCase.mpName).replace(' ', '_') + ".otg");
        ASSERT_TRUE(writeFile(lcFile, lcCase.mfContent()));
        // The stop and end counts are compared as totals, so each case needs a receiver that
        // starts at zero. The fixture's own receiver keeps collecting across the cases and is not
        // looked at here.
        tcOtgReceiver lcReceiver(mpOtg);
        mpOtg->setLoop(lcCase.mbLoop);
        mpOtg->setPlaybackFile(lcFile);
        ASSERT_TRUE(mpOtg->isPlaybackOpen());

        // The ticks are made by hand, without StartOTG or setSLED, so the result depends on
        // neither the timer nor the laser.
        for (size_t lnTick = 0; lnTick < lcCase.mvTicks.size(); ++lnTick)
        {
            SCOPED_TRACE(testing::Message() << "tick " << lnTick + 1);
            const tsTick& lcTick = lcCase.mvTicks[lnTick];
            const int lnRecordsBefore = lcReceiver.mvRecords.size();
            const int lnErrorsBefore = lcReceiver.mvErrors.size();
            mpOtg->playOTGData();
            settle();
            if (lcTick.mnScan < 0)
            {
                EXPECT_EQ(lcReceiver.mvRecords.size(), lnRecordsBefore);
            }
            else
            {
                // This must be an ASSERT: if no record came, last() below could be called on an
                // empty list.
                ASSERT_EQ(lcReceiver.mvRecords.size(), lnRecordsBefore + 1);
                const CLOtgData lcExpected = makeRecord(static_cast<uint16_t>(lcTick.mnScan));
                // Compares the whole record as bytes, so a shifted or partly filled record fails
                // even when its scan index is right.
                EXPECT_EQ(recordBytes(*lcReceiver.mvRecords.last()), recordBytes(lcExpected));
            }
            const QStringList lvNew = lcReceiver.mvErrors.mid(lnErrorsBefore);
            // The loop below uses the same index for both lists, so their sizes have to agree
            // before it runs.
            ASSERT_EQ(lvNew.size(), lcTick.mvReports.size()) << lvNew.join(" | ").toStdString();
            for (int i = 0; i < lvNew.size(); ++i)
            {
                if (lcTick.mvReports[i] == F)
                {
                    EXPECT_EQ(lvNew[i], QStringLiteral("Playback file %1 finished").arg(lcFile));
                }
                else
                {
                    // The table does not hold the number of bytes read, so only the text around it
                    // is checked here. ShortBodyReportsTheBytesRead checks one such message in
                    // full.
                    EXPECT_TRUE(lvNew[i].startsWith(QStringLiteral("Read error on playback file %1 [").arg(lcFile)))
                        << lvNew[i].toStdString();
                    EXPECT_TRUE(lvNew[i].endsWith(QStringLiteral(" != 8432]"))) << lvNew[i].toStdString();
                }
            }
        }
        EXPECT_EQ(lcReceiver.mnStopped, lcCase.mnStoppedAfter);
        EXPECT_EQ(lcReceiver.mnEnded, lcCase.mnStoppedAfter);
        EXPECT_EQ(mpOtg->isPlaybackOpen(), lcCase.mnStoppedAfter == 0);
        mpOtg->closePlaybackFile();
    }
}

TEST_F(tcOTGPlaybackTest, ShortBodyReportsTheBytesRead)
{
    const QString lcFile = path("short.otg");
    // Keeps the 8 header bytes and 100 bytes of the body, which gives the 100 in the expected
    // message; 8432 is the size of a whole body.
    ASSERT_TRUE(writeFile(lcFile, entryBytes(makeRecord(7)).left(8 + 100)));
    mpOtg->setPlaybackFile(lcFile);
    mpOtg->playOTGData();
    ASSERT_EQ(mpReceiver->mvErrors.size(), 1);
    EXPECT_EQ(mpReceiver->mvErrors[0], QStringLiteral("Read error on playback file %1 [100 != 8432]").arg(lcFile));
    EXPECT_TRUE(mpReceiver->mvRecords.isEmpty());
    EXPECT_EQ(mpReceiver->mnStopped, 1);
}

TEST_F(tcOTGPlaybackTest, MissingFileIsReportedAndPlaybackStaysOff)
{
    const QString lcFile = path("absent.otg");
    mpOtg->setPlaybackFile(lcFile);
    EXPECT_FALSE(mpOtg->isPlaybackOpen());
    ASSERT_EQ(mpReceiver->mvErrors.size(), 1);
    // Only the beginning is compared; what follows the file name is left open.
    EXPECT_TRUE(mpReceiver->mvErrors[0].startsWith(QStringLiteral("tcOTGInterface::setPlaybackFile : %1 ").arg(lcFile)))
        << mpReceiver->mvErrors[0].toStdString();
}

TEST_F(tcOTGPlaybackTest, SpeedSetsTheIntervalAndSignalsOnlyChanges)
{
    EXPECT_EQ(mpOtg->playbackInterval(), 50);
    // The interval is 50 divided by the factor in whole numbers, but at least 10: factor 3 gives
    // 16, and 100 would give 0 and is raised to 10. Factors below 1 count as 1. The ten calls make
    // seven signals, because the repeated 5, and the 0 and -3 that follow 1, change nothing.
    const std::vector<std::pair<int, int>> lvFactors = { { 5, 10 }, { 5, 10 }, { 2, 25 }, { 3, 16 },
                                                         { 100, 10 }, { 1, 50 }, { 0, 50 }, { -3, 50 },
                                                         { 5, 10 }, { 0, 50 } };
    for (const auto& lcPair : lvFactors)
    {
        mpOtg->setPlaybackSpeed(lcPair.first);
        EXPECT_EQ(mpOtg->playbackInterval(), lcPair.second) << "factor " << lcPair.first;
    }
    // A factor below 1 plays at normal speed and is announced as 1.
    EXPECT_EQ(mpReceiver->mvSpeeds, (QList<int>{ 5, 2, 3, 100, 1, 5, 1 }));
}

// Through the timer: records come while the measurement laser is on; with it off the
// ticks play nothing and the file keeps its place. Stopping the stream stops the ticks; the
// next start goes on from there, and the end of the file ends playing.
TEST_F(tcOTGPlaybackTest, TimerPlaysOnlyWithTheLaserOnAndResumes)
{
    const QString lcFile = path("three.otg");
    ASSERT_TRUE(writeFile(lcFile, entries(3)));
    mpOtg->setPlaybackFile(lcFile);
    EXPECT_FALSE(mpOtg->isPlaying()) << "a file opened waits for the stream's start";
    mpOtg->setSLED(true);
    EXPECT_EQ(mpOtg->StartOTG(1, 0), 0);
    EXPECT_EQ(mpReceiver->mnStarted, 1);
    EXPECT_TRUE(mpOtg->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return mpReceiver->mvRecords.size() >= 1; }));

    mpOtg->setSLED(false);
    // Read after the laser is off, since more than one record may have come while waiting.
    const int lnPlayed = mpReceiver->mvRecords.size();
    // At least one record must be left in the file, or the rest of the test could not tell a
    // paused file from a finished one.
    ASSERT_LT(lnPlayed, 3);
    // Two ticks seen: the first has been handled in full, and played nothing.
    tcTimerEventCounter lcTicks;
    // A filter sees an event before the object handles it. A count of one would therefore not
    // prove that the tick had been handled, but the arrival of a second one does.
    mpOtg->installEventFilter(&lcTicks);
    ASSERT_TRUE(waitUntil([&] { return lcTicks.mnEvents >= 2; }));
    mpOtg->removeEventFilter(&lcTicks);
    EXPECT_EQ(mpReceiver->mvRecords.size(), lnPlayed);

    mpOtg->StopOTG();
    EXPECT_FALSE(mpOtg->isPlaying());
    EXPECT_TRUE(mpOtg->isPlaybackOpen());
    // Stopping the stream is a pause and not the end of the file, so no end may be reported.
    EXPECT_EQ(mpReceiver->mnEnded, 0);

    mpOtg->setSLED(true);
    mpOtg->StartOTG(1, 0);
    ASSERT_TRUE(waitUntil([&] { return mpReceiver->mnEnded >= 1; }));
    // Three records over both starts together: none was lost while the laser was off, and none was
    // played again after the restart.
    ASSERT_EQ(mpReceiver->mvRecords.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mpReceiver->mvRecords[i]->scan_index, 100 + i);
    }
    EXPECT_TRUE(mpReceiver->mbAllInGuiThread);
    EXPECT_FALSE(mpOtg->isPlaybackOpen());
    EXPECT_FALSE(mpOtg->isPlaying());
}

// Another file chosen while one plays waits for the stream's next start, and plays from its
// beginning then.
TEST_F(tcOTGPlaybackTest, AFileChosenWhilePlayingWaitsForTheNextStart)
{
    const QString lcFirst = path("first.otg");
    const QString lcSecond = path("second.otg");
    ASSERT_TRUE(writeFile(lcFirst, entries(3)));
    QByteArray lcOther;
    // Indices 200 and 201 cannot be confused with the 100 to 102 of the first file.
    for (int i = 0; i < 2; ++i)
        lcOther += entryBytes(makeRecord(static_cast<uint16_t>(200 + i)));
    ASSERT_TRUE(writeFile(lcSecond, lcOther));
    mpOtg->setPlaybackFile(lcFirst);
    mpOtg->setSLED(true);
    ASSERT_EQ(mpOtg->StartOTG(1, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return mpReceiver->mvRecords.size() >= 1; }));

    mpOtg->setPlaybackFile(lcSecond);
    EXPECT_TRUE(mpOtg->isPlaybackOpen());
    EXPECT_FALSE(mpOtg->isPlaying());
    // The first file may have given one record or more before the switch, so the checks below
    // count from here.
    const int lnPlayed = mpReceiver->mvRecords.size();
    ASSERT_EQ(mpOtg->StartOTG(1, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return mpReceiver->mnEnded >= 1; }));
    ASSERT_EQ(mpReceiver->mvRecords.size(), lnPlayed + 2);
    EXPECT_EQ(mpReceiver->mvRecords[lnPlayed]->scan_index, 200);
    EXPECT_EQ(mpReceiver->mvRecords[lnPlayed + 1]->scan_index, 201);
}

// A file is looked at before it is played: what is wrong with it, or nothing.
TEST_F(tcOTGPlaybackTest, RecordingProblemsAreNamed)
{
    const QByteArray lcOne = entries(1);
    // As long as three whole entries, so the size alone gives no hint and the content has to be
    // judged.
    QByteArray lcRandom(3 * 8440, '\0');
    // A fixed formula, so that each run sees the same bytes. The first one is 13 (0x0D), while a
    // record on disk begins with 0xAB.
    for (int i = 0; i < lcRandom.size(); ++i)
        lcRandom[i] = static_cast<char>((i * 7919 + 13) % 251);
    struct tsCase
    {
        const char* mpName;
        QByteArray mcBytes;
        bool mbWrite;
        QString mcProblem;   // empty: a recording; else how the problem begins
    };
    // Records are counted from 1 and positions from byte 0, so record 2 starts at 8440 and record
    // 3 at 16880. The text case is exactly 8 bytes, the length of a header, so it is refused for
    // its content and not for being short. Damage that playback passes off as "finished" is named
    // here.
    const std::vector<tsCase> lvCases = {
        {"three records", entries(3), true, QString()},
        {"missing", QByteArray(), false, "it cannot be opened ("},
        {"empty", QByteArray(), true, "the file is empty"},
        {"random bytes", lcRandom, true, "it does not begin with a gauge record: it is not a gauge recording"},
        {"text", QByteArray("x,y\n1,2\n"), true, "it does not begin with a gauge record"},
        {"cut in a record", lcOne + entryBytes(makeRecord(101)).left(8 + 100), true,
         "it ends in the middle of record 2: the file was cut short"},
        {"cut in a header", lcOne + QByteArray("\xAB\x0D\xED", 3), true,
         "it ends in the middle of record 2: the file was cut short"},
        {"bad magic in record 2", lcOne + entryBytes(makeRecord(101), 0xFEED0DACu) + lcOne, true,
         "record 2 (at byte 8440) is damaged"},
        {"bad length in record 3", entries(2) + entryBytes(makeRecord(102), 0xFEED0DABu, 8431u), true,
         "record 3 (at byte 16880) is damaged"},
    };
    for (const tsCase& lrCase : lvCases)
    {
        SCOPED_TRACE(lrCase.mpName);
        const QString lcFile = path(QString::fromLatin1(lrCase.mpName).replace(' ', '_') + ".otg");
        if (lrCase.mbWrite)
        {
            ASSERT_TRUE(writeFile(lcFile, lrCase.mcBytes));
        }
        // A static call that takes only the path: nothing has to be opened for playback first.
        const QString lcProblem = tcOTGInterface::recordingProblem(lcFile);
        if (lrCase.mcProblem.isEmpty())
        {
            EXPECT_TRUE(lcProblem.isEmpty()) << lcProblem.toStdString();
        }
        else
        {
            EXPECT_TRUE(lcProblem.startsWith(lrCase.mcProblem)) << lcProblem.toStdString();
        }
    }
}

// Five-fold speed chosen while playing: the timer goes on at the new interval to the end.
TEST_F(tcOTGPlaybackTest, SpeedChangeWhilePlayingKeepsPlaying)
{
    const QString lcFile = path("fast.otg");
    ASSERT_TRUE(writeFile(lcFile, entries(3)));
    mpOtg->setPlaybackFile(lcFile);
    mpOtg->setSLED(true);
    ASSERT_EQ(mpOtg->StartOTG(1, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return mpReceiver->mvRecords.size() >= 1; }));
    mpOtg->setPlaybackSpeed(5);
    EXPECT_EQ(mpOtg->playbackInterval(), 10);
    EXPECT_EQ(mpReceiver->mvSpeeds, QList<int>{ 5 });
    ASSERT_TRUE(waitUntil([&] { return mpReceiver->mnStopped >= 1; }));
    // Changing the interval in the middle of the file must neither skip a record nor play one
    // twice.
    ASSERT_EQ(mpReceiver->mvRecords.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mpReceiver->mvRecords[i]->scan_index, 100 + i);
    }
}

TEST_F(tcOTGPlaybackTest, RecordFileThatCannotBeOpenedIsReported)
{
    // Opening a file for writing does not create its folders, so this path cannot be opened.
    const QString lcFile = path("no/such/folder/rec.otg");
    mpOtg->setRecordFile(lcFile);
    EXPECT_FALSE(mpOtg->isRecording());
    ASSERT_EQ(mpReceiver->mvErrors.size(), 1);
    EXPECT_TRUE(mpReceiver->mvErrors[0].startsWith(QStringLiteral("tcOTGInterface::setRecordFile : %1 ").arg(lcFile)));
}

TEST_F(tcOTGPlaybackTest, StatusTextBeforeAnyConnection)
{
    // Qt can carry a type through a queued connection only if it is registered, so the record
    // pointer's type must be known by this name.
    EXPECT_NE(QMetaType::type("tpDataOtg"), static_cast<int>(QMetaType::UnknownType));
    const QString lcText = mpOtg->statusText();
    EXPECT_TRUE(lcText.startsWith(QStringLiteral("<br>Wendaro OTG DLL Version 5.3.0"))) << lcText.toStdString();
    EXPECT_TRUE(lcText.endsWith(QStringLiteral("<br>Not connected")));
}

// Without the gauge library every connection attempt says why the gauge never connects:
// the status light's warning look with the library's file named, and the same log line. The
// interface made without it says nothing: a disabled gauge or a playback needs no library.
TEST(tcOTGLibraryMissing, ConnectingReportsTheMissingLibrary)
{
    const QByteArray lcOld = qgetenv("QUOR_WENDARO_LIBRARY");
    qputenv("QUOR_WENDARO_LIBRARY", "/nonexistent/libwendaro.so.1");
    // Static because a message handler is a plain function pointer: the lambda below cannot
    // capture anything, but it can use a static variable.
    static QStringList svWarnings;
    svWarnings.clear();
    const QtMessageHandler lpOld = qInstallMessageHandler([](QtMsgType aeType, const QMessageLogContext&, const QString& arMsg) {
        if (aeType == QtWarningMsg)
            svWarnings << arMsg;
    });
    // Made after the variable is set, so the wrong path is in force whenever the interface looks
    // for its library.
    tcOTGInterface* lpOtg = tcOTGInterface::instance();
    EXPECT_TRUE(svWarnings.isEmpty()) << svWarnings.join("\n").toStdString();
    QList<QPair<int, QString>> lvStatus;
    QObject::connect(lpOtg, &tcQuorDevice::status, [&lvStatus](tcDeviceStatus::teStatus aeStatus, QString arMsg) {
        lvStatus.append(qMakePair(int(aeStatus), arMsg));
    });
    lpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), 50000);
    // Put back before the first ASSERT. A failing ASSERT leaves the test at once, and the handler
    // would then stay installed for the tests after it.
    qInstallMessageHandler(lpOld);
    qputenv("QUOR_WENDARO_LIBRARY", lcOld);
    EXPECT_FALSE(lpOtg->isConnected());
    ASSERT_EQ(lvStatus.size(), 1);
    EXPECT_EQ(lvStatus.first().first, int(tcDeviceStatus::eAlarm));
    EXPECT_TRUE(lvStatus.first().second.startsWith(QStringLiteral("Gauge library libwendaro.so.1 not found")))
        << lvStatus.first().second.toStdString();
    ASSERT_FALSE(svWarnings.isEmpty());
    // The log line is the status text behind a prefix, so the two cannot drift apart in wording.
    EXPECT_EQ(svWarnings.last(), QStringLiteral("tcOTGInterface: ") + lvStatus.first().second);
    delete lpOtg;
}

