// The log window: line format, cap, pause, sender, echo to the program's log, save.
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QCheckBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

#include "panelsTestSupport.h"
#include "tcLogWidget.h"

namespace
{
    // Collects what reaches the program's message handler while it lives.
    class tcEchoCapture
    {
    public:
        // gpCurrent is set before the handler is installed, so the first message already finds its
        // collector. The destructor goes the other way round: the previous handler returns first,
        // then the pointer is cleared.
        tcEchoCapture() { gpCurrent = this; mpPrevious = qInstallMessageHandler(&tcEchoCapture::handler); }
        ~tcEchoCapture() { qInstallMessageHandler(mpPrevious); gpCurrent = nullptr; }
        QStringList mvInfo;

    private:
        // Qt takes a plain function pointer here, so the handler is static and reaches the object
        // through gpCurrent. Messages of other types are dropped and not passed to the previous
        // handler while a capture lives.
        static void handler(QtMsgType aeType, const QMessageLogContext&, const QString& arMsg)
        {
            if (gpCurrent && aeType == QtInfoMsg)
                gpCurrent->mvInfo.append(arMsg);
        }
        // A single slot for the whole program, so captures must not overlap: a second one would
        // take the lines of the first, and its end would clear the slot.
        static inline tcEchoCapture* gpCurrent = nullptr;
        QtMessageHandler mpPrevious;
    };

    // Gives the log a real signal sender with an object name. Q_OBJECT inside a .cpp file is why
    // the matching .moc is included at the end.
    class tcEmitter : public QObject
    {
        Q_OBJECT
    signals:
        void say(const QString& arText);
    };

    // The fixed time makes whole lines comparable: 9:15:04 and 7 ms must appear as 09:15:04.007,
    // padded to three digits.
    tcLogMsg messageAt(int anType, const QString& arText, const QString& arSender = "Logger")
    {
        tcLogMsg lcMsg;
        lcMsg.mnType = anType;
        lcMsg.setTime(QDateTime(QDate(2018, 8, 2), QTime(9, 15, 4, 7)));
        lcMsg.setText(arText);
        lcMsg.msSender = arSender;
        return lcMsg;
    }

    class tcLogWidgetTest : public ::testing::Test
    {
    protected:
        // Redirects the settings to a file in the temporary directory before a test builds its log
        // widget, so a stored StayOnTop does not carry over from one test to the next.
        void SetUp() override { mpScope.reset(new tcSettingsScope(mcDir.filePath("quor.ini"))); }
        void TearDown() override
        {
            flushEvents();
            mpScope.reset();
        }
        // Declared before mpScope and therefore destroyed after it, so the directory outlives the
        // settings scope that uses a file in it.
        QTemporaryDir mcDir;
        std::unique_ptr<tcSettingsScope> mpScope;
    };
}

TEST(tcLogMsgTest, LineFormatTable)
{
    // Types 0 to 3 map to DBG, JNL, ERR and EVT, and a number outside that range, negative ones
    // included, gives UNK. Line breaks are removed without a space in their place. The %1 and %2
    // row fails if the text is put in before a later arg() call, which would fill the markers.
    const struct { int mnType; const char* mpText; const char* mpLine; } lvCases[] = {
        { 0, "Starting OTG", "Logger:2018-08-02T09:15:04.007:DBG:Starting OTG" },
        { 1, "journal", "Logger:2018-08-02T09:15:04.007:JNL:journal" },
        { 2, "failed", "Logger:2018-08-02T09:15:04.007:ERR:failed" },
        { 3, "event", "Logger:2018-08-02T09:15:04.007:EVT:event" },
        { 7, "odd", "Logger:2018-08-02T09:15:04.007:UNK:odd" },
        { -1, "negative", "Logger:2018-08-02T09:15:04.007:UNK:negative" },
        { 0, "two\r\nlines\nhere\r", "Logger:2018-08-02T09:15:04.007:DBG:twolineshere" },
        { 0, "50 %1 %2 :", "Logger:2018-08-02T09:15:04.007:DBG:50 %1 %2 :" },
    };
    for (const auto& lcCase : lvCases)
        EXPECT_EQ(messageAt(lcCase.mnType, QString::fromUtf8(lcCase.mpText)).line(), QString::fromUtf8(lcCase.mpLine)) << lcCase.mpText;

    // Characters outside Latin-1 become "?"; Latin-1 ones stay.
    EXPECT_EQ(messageAt(0, QString::fromUtf8("\xc2\xb5m \xe2\x82\xac \xce\xa9")).line(), QString::fromUtf8("Logger:2018-08-02T09:15:04.007:DBG:\xc2\xb5m ? ?"));
    EXPECT_EQ(messageAt(0, "x", "Camera").line().left(7), "Camera:");
}

TEST(tcLogMsgTest, LongTextIsShortenedForTheListButKeptWhole)
{
    const QString lc255(255, QLatin1Char('a'));
    // 255 + 5 = 260 characters, so the short form must stop exactly before "bcdef" and the full
    // form must end with it.
    const QString lcLong = lc255 + QStringLiteral("bcdef");
    tcLogMsg lcMsg = messageAt(0, lcLong);
    EXPECT_TRUE(lcMsg.line().endsWith(":DBG:" + lc255));
    EXPECT_TRUE(lcMsg.line(true).endsWith(":DBG:" + lcLong));
    // The fixed buffer holds the shortened text with its terminating null, while line(true) has to
    // come from a copy that was not cut.
    EXPECT_EQ(qstrlen(lcMsg.macText), 255u);
    // The boundary itself: at exactly 255 characters both forms are equal, so nothing is cut one
    // character too early.
    EXPECT_EQ(messageAt(0, lc255).line(), messageAt(0, lc255).line(true)) << "255 characters fit";
    EXPECT_STREQ(tcLogMsg::make(0, "x", "S").macSource, "INTERNAL");
}

TEST_F(tcLogWidgetTest, SenderEchoAndDirectCalls)
{
    // Installed before the log is built and used, so the count of 4 further down covers the lines
    // from the first one on.
    tcEchoCapture lcEcho;
    tcLogWidget lcLog(nullptr, true);
    EXPECT_EQ(lcLog.objectName(), "Log Window");
    EXPECT_EQ(lcLog.windowTitle(), "Log");
    // A direct call has no signal sender, so the line falls back to the name "Logger".
    lcLog.LogMessage("direct");
    tcEmitter lcCamera;
    lcCamera.setObjectName("Camera");
    // LogError is overloaded, so the QString version has to be picked by hand. Both objects live
    // in this thread, so the slot runs inside the emit, and the line carries the emitter's object
    // name.
    QObject::connect(&lcCamera, &tcEmitter::say, &lcLog, QOverload<const QString&>::of(&tcLogWidget::LogError));
    // 303 characters with "END" behind the 255th: missing from the list row, present in the echoed
    // line.
    const QString lcLong = QString(300, QLatin1Char('x')) + "END";
    emit lcCamera.say(lcLong);
    lcLog.LogMessage(tcLogEvent::eEvent, "typed");
    lcLog.LogJournal("journal");

    // No event has been processed since the calls above, so this holds only if text() also counts
    // lines the list has not taken over yet.
    EXPECT_EQ(lcLog.text().count('\n'), 4) << "lines waiting for the list are part of its text";
    QListWidget* lpList = lcLog.listWidget();
    EXPECT_TRUE(QFontInfo(lpList->font()).fixedPitch()) << "the lines' columns line up";
    // The rows appear once events are processed, hence the wait before reading them.
    ASSERT_TRUE(waitUntil([&] { return lpList->count() == 4; }));
    EXPECT_TRUE(lpList->item(0)->text().startsWith("Logger:"));
    EXPECT_TRUE(lpList->item(0)->text().endsWith(":DBG:direct"));
    EXPECT_TRUE(lpList->item(1)->text().startsWith("Camera:"));
    EXPECT_TRUE(lpList->item(1)->text().contains(":ERR:"));
    EXPECT_FALSE(lpList->item(1)->text().contains("END")) << "the list shows 255 characters";
    EXPECT_TRUE(lpList->item(2)->text().endsWith(":EVT:typed"));
    EXPECT_TRUE(lpList->item(3)->text().endsWith(":JNL:journal"));

    ASSERT_EQ(lcEcho.mvInfo.size(), 4) << "the program's log gets each line as it comes";
    EXPECT_TRUE(lcEcho.mvInfo.at(0).startsWith("\"Logger:")) << "echoed as one quoted string";
    EXPECT_TRUE(lcEcho.mvInfo.at(1).endsWith("END\"")) << "the program's log gets the whole text";

    // A second log with the echo off must leave the captured count at 4, and its line must not
    // turn up in the first log either.
    tcLogWidget lcQuiet(nullptr, false);
    lcQuiet.LogMessage("not echoed");
    EXPECT_EQ(lcEcho.mvInfo.size(), 4);
    EXPECT_EQ(lcLog.text().count('\n'), 4);
    EXPECT_TRUE(lcLog.text().endsWith(":JNL:journal\n"));
}

TEST_F(tcLogWidgetTest, CapKeepsTheNewestLines)
{
    tcLogWidget lcLog(nullptr, false);
    EXPECT_EQ(lcLog.maxEntries(), 2000);
    for (int i = 0; i < 2005; ++i)
        lcLog.LogMessage(QString("line %1").arg(i));
    QListWidget* lpList = lcLog.listWidget();
    // The wait asks for a first row only, and the full 2000 are expected straight after it, so the
    // waiting lines have to enter the list together.
    ASSERT_TRUE(waitUntil([&] { return lpList->count() > 0; }));
    ASSERT_EQ(lpList->count(), 2000) << "each line beyond the cap removes one";
    EXPECT_TRUE(lpList->item(0)->text().endsWith(":line 5"));
    EXPECT_TRUE(lpList->item(1999)->text().endsWith(":line 2004"));

    // Lowering the cap trims at once, with no wait in between: 2005 - 100 = 1905 is the first line
    // left.
    lcLog.findChild<QSpinBox*>("MaxEntries")->setValue(100);
    ASSERT_EQ(lpList->count(), 100);
    EXPECT_TRUE(lpList->item(0)->text().endsWith(":line 1905"));
    EXPECT_TRUE(lpList->item(99)->text().endsWith(":line 2004"));
    lcLog.LogMessage("newest");
    ASSERT_TRUE(waitUntil([&] { return lpList->item(99)->text().endsWith(":newest"); }));
    EXPECT_EQ(lpList->count(), 100);
    EXPECT_TRUE(lpList->item(0)->text().endsWith(":line 1906"));

    lcLog.LogMessage("cleared before it was shown");
    // Clicked before events are processed, so the line just logged is still waiting. If Clear
    // emptied only the list, that line would show up later.
    lcLog.findChild<QPushButton*>("ClearButton")->click();
    EXPECT_EQ(lpList->count(), 0);
    EXPECT_TRUE(lcLog.text().isEmpty()) << "Clear drops the lines still waiting too";
    lcLog.LogMessage("after clear");
    ASSERT_TRUE(waitUntil([&] { return lpList->count() == 1; }));
    EXPECT_TRUE(lpList->item(0)->text().endsWith(":after clear"));
}

// Lines that arrive one per pass of the event loop, as queued signals from the threads that
// log, reach the list complete and in order, past the cap, while it is shown.
TEST_F(tcLogWidgetTest, LinesOneByOneFromAnotherThreadArriveCompleteAndInOrder)
{
    // One run below the cap, one past a small cap, and one long run past a large cap.
    const struct { int mnCap; int mnLines; } lvCases[] = { { 100, 60 }, { 100, 250 }, { 10000, 12345 } };
    for (const auto& lcCase : lvCases)
    {
        tcLogWidget lcLog(nullptr, false);
        lcLog.findChild<QSpinBox*>("MaxEntries")->setValue(lcCase.mnCap);
        lcLog.resize(690, 274);
        lcLog.show();
        tcEmitter lcWorker;
        lcWorker.setObjectName("Worker");
        // Each emit posts one event to the thread of the log, so the widget is touched in that
        // thread only. The signal's text is copied into the event.
        QObject::connect(&lcWorker, &tcEmitter::say, &lcLog, QOverload<const QString&>::of(&tcLogWidget::LogMessage),
                         Qt::QueuedConnection);
        std::thread lcThread([&] {
            for (int i = 0; i < lcCase.mnLines; ++i)
                emit lcWorker.say(QString("line %1").arg(i));
        });
        QListWidget* lpList = lcLog.listWidget();
        const QString lcLast = QString(":line %1").arg(lcCase.mnLines - 1);
        // Waits for the last line and not for a count, because the count stops growing at the cap.
        // The wait also processes the queued calls while the worker is still emitting.
        const bool lbArrived = waitUntil([&] { return lpList->count() > 0 && lpList->item(lpList->count() - 1)->text().endsWith(lcLast); });
        // Joined before the ASSERT, which may leave the test: destroying a std::thread that is
        // still joinable ends the program. The thread also refers to locals of this loop.
        lcThread.join();
        ASSERT_TRUE(lbArrived) << lcCase.mnLines;
        const int lnExpected = qMin(lcCase.mnCap, lcCase.mnLines);
        ASSERT_EQ(lpList->count(), lnExpected);
        // The first line kept: 60 - 60 = 0, 250 - 100 = 150 and 12345 - 10000 = 2345.
        const int lnFirst = lcCase.mnLines - lnExpected;
        // Wrong rows are counted and reported once, since a single lost line would shift the rest
        // and give thousands of failures.
        int lnWrong = 0;
        for (int lnRow = 0; lnRow < lnExpected; ++lnRow)
        {
            const QString lcText = lpList->item(lnRow)->text();
            lnWrong += !(lcText.startsWith("Worker:") && lcText.endsWith(QString(":DBG:line %1").arg(lnFirst + lnRow)));
        }
        EXPECT_EQ(lnWrong, 0) << "rows out of order or cut, cap " << lcCase.mnCap;
        QScrollBar* lpBar = lpList->verticalScrollBar();
        EXPECT_TRUE(waitUntil([&] { return lpBar->value() == lpBar->maximum(); })) << "follows the newest line";
    }
}

TEST_F(tcLogWidgetTest, PauseKeepsThePositionAndUnpauseScrollsAtTheNextLine)
{
    tcLogWidget lcLog(nullptr, false);
    lcLog.resize(690, 274);
    lcLog.show();
    for (int i = 0; i < 300; ++i)
        lcLog.LogMessage(QString("line %1").arg(i));
    QScrollBar* lpBar = lcLog.listWidget()->verticalScrollBar();
    // Proves that the list is long enough to scroll and stands at its end before Pause is tried.
    ASSERT_TRUE(waitUntil([&] { return lpBar->maximum() > 0 && lpBar->value() == lpBar->maximum(); }));

    lcLog.findChild<QPushButton*>("PauseButton")->click();
    EXPECT_FALSE(lcLog.autoScroll());
    // Set after Pause, away from the end, so that scrolling caused by a new line would show as a
    // changed value.
    lpBar->setValue(10);
    for (int i = 0; i < 50; ++i)
        lcLog.LogMessage(QString("paused %1").arg(i));
    EXPECT_TRUE(waitUntil([&] { return lcLog.listWidget()->count() == 350; })) << "lines keep coming in";
    // The range of the scroll bar follows the new rows only after a layout. Checking the position
    // earlier could pass before anything had a chance to move it.
    ASSERT_TRUE(waitUntil([&] { return lpBar->maximum() > 300; }));
    flushEvents();
    EXPECT_EQ(lpBar->value(), 10);

    // The second click turns following on again but must not jump by itself. The next line does
    // that.
    lcLog.findChild<QPushButton*>("PauseButton")->click();
    flushEvents();
    EXPECT_EQ(lpBar->value(), 10) << "scrolling starts again with the next line";
    lcLog.LogMessage("after");
    EXPECT_TRUE(waitUntil([&] { return lpBar->value() == lpBar->maximum(); }));
}

TEST_F(tcLogWidgetTest, CloseHidesAndKeepsTheLines)
{
    tcLogWidget lcLog(nullptr, false);
    lcLog.show();
    lcLog.LogMessage("kept");
    // The log is a local variable, so closing must hide it and not delete it. The calls that
    // follow still use the object.
    lcLog.close();
    EXPECT_FALSE(lcLog.isVisible());
    lcLog.LogMessage("while hidden");
    lcLog.show();
    EXPECT_TRUE(waitUntil([&] { return lcLog.listWidget()->count() == 2; }));
}

TEST_F(tcLogWidgetTest, CopyAndSaveWriteTheListAndAFailedSaveIsReported)
{
    tcLogWidget lcLog(nullptr, false);
    lcLog.LogMessage("first");
    lcLog.LogError("second");
    // Copied before events are processed, so the clipboard has to match text() including lines the
    // list has yet to show.
    lcLog.findChild<QPushButton*>("CopyButton")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), lcLog.text());

    tcModalDriver lcDriver;
    const QString lcFile = mcDir.filePath("saved.log");
    // Answers are lined up before the click, because the dialog opens during the click and the
    // test gets control back after it is closed.
    lcDriver.thenFile(lcFile);
    lcLog.findChild<QPushButton*>("SaveButton")->click();
    ASSERT_EQ(lcDriver.seen().size(), 1);
    EXPECT_EQ(lcDriver.seen().at(0).msTitle, "Save log to file");
    QFile lcRead(lcFile);
    ASSERT_TRUE(lcRead.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(lcRead.readAll()), lcLog.text());

    // A path whose parent is a regular file cannot be written (tests may run as root).
    const QString lcBlocked = lcFile + "/inside.log";
    // Two answers for one click: the file dialog takes the blocked path, then the message box
    // about the failure takes Ok.
    lcDriver.thenFile(lcBlocked);
    lcDriver.thenButton(QMessageBox::Ok);
    lcLog.findChild<QPushButton*>("SaveButton")->click();
    // One dialog from the first save plus two from this one make 3, so index 2 is the message box.
    ASSERT_TRUE(waitUntil([&] { return lcDriver.seen().size() == 3; }));
    EXPECT_EQ(lcDriver.seen().at(2).msClass, "QMessageBox");
    EXPECT_EQ(lcDriver.seen().at(2).msTitle, "Save log to file");
    EXPECT_TRUE(lcDriver.seen().at(2).msText.startsWith("Unable to save the log to " + lcBlocked));

    // No name chosen: nothing happens.
    lcDriver.thenFile(QString());
    lcLog.findChild<QPushButton*>("SaveButton")->click();
    // The file dialog alone raises the count from 3 to 4, so no error box followed the empty name.
    EXPECT_EQ(lcDriver.seen().size(), 4);
    EXPECT_EQ(lcDriver.pending(), 0);
}

TEST_F(tcLogWidgetTest, StayOnTopIsStoredAndShownOnTopAtConstruction)
{
    {
        // The inner block destroys this log before the setting is read and a second log is built,
        // so the state can pass between them through the settings only.
        tcLogWidget lcLog(nullptr, false);
        EXPECT_FALSE(lcLog.isVisible());
        lcLog.findChild<QCheckBox*>("mpStayOnTop")->setChecked(true);
        // Changing window flags hides a widget in Qt, so the log has to be shown again afterwards.
        // It was hidden before the click and is visible now.
        EXPECT_TRUE(lcLog.isVisible());
        EXPECT_TRUE(lcLog.windowFlags() & Qt::WindowStaysOnTopHint);
    }
    EXPECT_TRUE(getSettings()->value("Log Window/StayOnTop").toBool());
    // Built from the stored value: it shows itself and carries the flag without a call to show().
    tcLogWidget lcAgain(nullptr, false);
    EXPECT_TRUE(lcAgain.isVisible());
    EXPECT_TRUE(lcAgain.windowFlags() & Qt::WindowStaysOnTopHint);
    lcAgain.findChild<QCheckBox*>("mpStayOnTop")->setChecked(false);
    EXPECT_TRUE(lcAgain.isVisible()) << "unchecking shows and raises it too";
    EXPECT_FALSE(lcAgain.windowFlags() & Qt::WindowStaysOnTopHint);
}

#include "tst_panel_log.moc"
