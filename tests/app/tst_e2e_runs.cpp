// Measurements end to end, through the real window started as main starts it: the demo
// workspace's recording played back in the gauge's place with the stage disabled (the demo
// path of scripts/run.sh), the files read back by independent readers, and the window
// closed in the middle of a run without losing a record of the open work request.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QSettings>
#include <QStatusBar>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

#include "appTestSupport.h"
#include "demoStartRig.h"
#include "programStartRig.h"
#include "readBackTools.h"
#include "tcCalcEngine.h"
#include "tcDemoRun.h"
#include "tcDemoWorkspace.h"
#include "tcExpertAccess.h"
#include "tcLotData.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcMeasurementRuns.h"
#include "tcMeasurementsDisplay.h"
#include "tcOTGInterface.h"
#include "tcPlaybackControls.h"
#include "tcProgram.h"
#include "tcWidgetCuvMap.h"
#include "tnStartup.h"
#include "tcWidgetWR.h"
#include "tcWorkRequest.h"

namespace
{
// The program started on the demo workspace made in the rig's temporary folder.
class EndToEnd : public tcDemoStartFixture
{
protected:
    // The demo path: main's steps on the workspace's settings and recording, fast playback.
    tcMainWindow* startDemo()
    {
        tcMainWindow* lpWindow = startOnDemo({"-internal", "-pbfile", mpDemo->playbackFile()});
        if (!lpWindow)
            return nullptr;
        tickFastPlayback(lpWindow);
        return lpWindow;
    }

    // A copy of the demo recording's first records (the whole one when anEntries is -1),
    // cut after anExtraBytes more of the next entry; or anBytes themselves.
    QString recordingPart(const QString& arName, int anEntries, int anExtraBytes = 0) const
    {
        QFile lcDemo(mpDemo->playbackFile());
        EXPECT_TRUE(lcDemo.open(QIODevice::ReadOnly));
        const QByteArray lcAll = lcDemo.readAll();
        const int lnLength = anEntries < 0 ? lcAll.size() : anEntries * tcOTGInterface::cnEntryLength + anExtraBytes;
        return writeBytes(arName, lcAll.left(lnLength));
    }
    QString writeBytes(const QString& arName, const QByteArray& arBytes) const
    {
        const QString lcPath = path(arName);
        QFile lcFile(lcPath);
        EXPECT_TRUE(lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && lcFile.write(arBytes) == arBytes.size());
        return lcPath;
    }

    int recordCount(tcMainWindow* apWindow) const
    {
        int lnCount = 0;
        if (tcWorkRequest* lpWR = apWindow->parts().mpWidgetWR->workRequest())
            for (tcLotData* lpLot : lpWR->lots())
                lnCount += lpLot->recordCount();
        return lnCount;
    }
};
} // namespace

TEST_F(EndToEnd, RefractiveIndexRunFromThePlaybackFileWithTheStageDisabled)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    const tcMainWindowForm& lrUi = lpWindow->form();
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "E2E";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    ASSERT_TRUE(mpRun->start(lcLens)) << mpRun->boxes().join(" | ").toStdString();

    // Locked while the run goes on.
    EXPECT_FALSE(lrUi.actionSettings->isEnabled());
    EXPECT_FALSE(lrUi.actionSave_Trend->isEnabled());
    EXPECT_FALSE(lrUi.actionSave_Waveform->isEnabled());
    EXPECT_FALSE(lpWindow->parts().mpWidgetCuvMap->isEnabled());
    EXPECT_EQ(lpWindow->parts().mpMeasurementsDisplay->mode(), 1);

    ASSERT_TRUE(mpRun->waitForEnd(90000)) << mpRun->stateText().toStdString() << " | "
                                          << mpRun->boxes().join(" | ").toStdString();
    EXPECT_TRUE(mpRun->unexpected().isEmpty()) << mpRun->unexpected().join(" | ").toStdString();
    EXPECT_TRUE(lrUi.actionSettings->isEnabled());
    EXPECT_EQ(lrUi.progressBar->value(), 100);
    EXPECT_EQ(lpWindow->parts().mpMeasurementsDisplay->mode(), 0);

    // The generator's lens, within the averaged noise.
    const tpMeasurement r = mpRun->result();
    ASSERT_TRUE(r);
    const tcLensModel m = tcDemoWorkspace::lensModel();
    EXPECT_NEAR(r->salineRI(), m.ns, 3e-5);
    EXPECT_NEAR(r->lensRI(), m.nl, 5e-4);
    EXPECT_NEAR(r->lensCT(), m.ct, 1e-4);

    // One summary line with the result's numbers; the record in the work request.
    const QStringList lvLines = csvLines(summaryFile("E2E"));
    ASSERT_EQ(lvLines.size(), 2) << lvLines.join("\n").toStdString();
    const QStringList lvHead = lvLines[0].split(',');
    const QStringList lvRow = lvLines[1].split(',');
    EXPECT_EQ(lvRow.value(lvHead.indexOf("Saline RI")), QString::number(r->salineRI(), 'f', 6));
    EXPECT_EQ(lvRow.value(lvHead.indexOf("Lens RI")), QString::number(r->lensRI(), 'f', 6));
    EXPECT_EQ(lvRow.value(lvHead.indexOf("Lens CT")), QString::number(r->lensCT(), 'f', 6));
    EXPECT_EQ(recordCount(lpWindow), 1);

    // "Measurement Complete" once, on a tick; no second box on later ticks.
    ASSERT_TRUE(mpRun->acknowledgeComplete(5000));
    int lnTicks = 0;
    QObject lcTickCounter;
    QObject::connect(lpWindow, &tcMainWindow::sig_tick, &lcTickCounter, [&lnTicks] { ++lnTicks; });
    ASSERT_TRUE(waitUntil([&] { return lnTicks >= 2; }, 10000));
    EXPECT_EQ(mpRun->boxes().count("Measurement Complete"), 1);

    // The same lens is refused next time.
    EXPECT_FALSE(mpRun->start(lcLens));
    EXPECT_TRUE(mpRun->boxes().contains(
        "This lens number has already been successfully measured.\nPlease enter a new lens number."))
        << mpRun->boxes().join(" | ").toStdString();

    // Report: the workbook and the PDF, read back by their own readers. The state line of an
    // earlier run that failed gives way to where the reports went.
    lpWindow->form().labelCurrentState->setText("Measurement aborted!");
    mpRun->closeWorkRequest(true);
    const QString lcXlsx = mpDemo->workRequestFolder() + "/WR_E2E/WR_E2E_1.xlsx";
    const QString lcPdf = mpDemo->workRequestFolder() + "/WR_E2E/WR_E2E_1.pdf";
    ASSERT_TRUE(QFileInfo::exists(lcXlsx));
    ASSERT_TRUE(QFileInfo::exists(lcPdf));
    // The state line says where the reports went.
    EXPECT_EQ(mpRun->stateText(), "Report written: " + lcPdf + ", " + lcXlsx);
    const QStringList lvRows = workbookRows(lcXlsx);
    ASSERT_FALSE(lvRows.isEmpty());
    ASSERT_FALSE(lvRows.first().startsWith("FAILED")) << lvRows.join("\n").toStdString();
    // The lens row of the report's sheet, with the lens index as the report shows it.
    const QString lcLensRI = QString::number(r->lensRI(), 'g', 6);
    const QStringList lvLensRows = lvRows.filter("Data|L1|demo lens|Refractive Index|1|");
    ASSERT_EQ(lvLensRows.size(), 1) << lvRows.join("\n").toStdString();
    EXPECT_EQ(lvLensRows[0].split('|').value(6), lcLensRI) << lvLensRows[0].toStdString();
    // The PDF: the work request and the lens's line (lens number, lens index).
    const QString lcPdfText = runTool("pdftotext", {"-layout", lcPdf, "-"});
    EXPECT_TRUE(lcPdfText.contains("E2E")) << lcPdfText.toStdString();
    EXPECT_TRUE(lcPdfText.contains(QRegularExpression("\\b1\\s+" + QRegularExpression::escape(lcLensRI) + "\\s")))
        << lcPdfText.toStdString();
}

TEST_F(EndToEnd, ExitDuringARunCancelsItAndClosesTheWorkRequestWithItsRecords)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "EXIT";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    ASSERT_TRUE(mpRun->start(lcLens));
    ASSERT_TRUE(mpRun->waitForEnd(90000));
    ASSERT_TRUE(mpRun->acknowledgeComplete(5000));
    ASSERT_EQ(recordCount(lpWindow), 1);

    // A second lens, and Exit while it is measured (its wait over, the lens being measured).
    int lnScans = 0;
    QObject::connect(lpWindow->parts().mpCalcEngine, &tcCalcEngine::newMeasurement, [&lnScans] { ++lnScans; });
    lcLens.msNumber = "2";
    ASSERT_TRUE(mpRun->start(lcLens));
    tcMeasurementRuns* lpRuns = lpWindow->measurementRuns();
    ASSERT_TRUE(waitUntil([&] { return lnScans > tcDemoWorkspace::cnNumWait + 10 || !lpRuns->isRunning(); }, 30000));
    ASSERT_TRUE(lpRuns->isRunning()) << lnScans << " " << mpRun->stateText().toStdString() << " | "
                                     << mpRun->boxes().join(" | ").toStdString();
    lpWindow->form().actionExit->trigger();
    EXPECT_FALSE(lpRuns->isRunning());
    EXPECT_FALSE(lpWindow->isVisible());
    EXPECT_TRUE(mpRun->boxes().contains("Would you like to run a report?")) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_EQ(lpWindow->parts().mpWidgetWR->workRequest(), nullptr);

    // The first lens's record is in the report; the cancelled one is not.
    const QStringList lvRows = workbookRows(mpDemo->workRequestFolder() + "/WR_EXIT/WR_EXIT_1.xlsx");
    ASSERT_FALSE(lvRows.isEmpty());
    ASSERT_FALSE(lvRows.first().startsWith("FAILED")) << lvRows.join("\n").toStdString();
    EXPECT_EQ(lvRows.filter("Data|L1|demo lens|").size(), 1) << lvRows.join("\n").toStdString();
    EXPECT_EQ(lvRows.filter("Data|L1|demo lens|Refractive Index|1|").size(), 1) << lvRows.join("\n").toStdString();
    EXPECT_EQ(csvLines(summaryFile("EXIT")).size(), 2);
}

TEST_F(EndToEnd, ExpertModeFromTheMenuAsksForThePasswordInForce)
{
    QSettings(mpDemo->settingsFile(), QSettings::IniFormat).remove("Password");
    mpProgram.reset(new tcProgram());
    mpProgram->readCommandLine({"quor", "-inifile", mpDemo->settingsFile()});
    mpProgram->setUpApplication();
    getSettings()->setPassword(tcExpertAccess::cpDefaultPasswordKey, "sevnlet");
    tcMainWindow* lpWindow = mpProgram->startWindow();
    ASSERT_TRUE(lpWindow);
    const tcMainWindowForm& lrUi = lpWindow->form();
    ASSERT_EQ(lrUi.tabWidget->count(), 3);
    QStringList lvStatus;
    QObject::connect(lrUi.statusBar, &QStatusBar::messageChanged, [&lvStatus](const QString& s) { lvStatus << s; });

    // A wrong password: refused, the entry unchecked, the message in the status bar.
    answerNextModal([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<QInputDialog*>(apWidget);
        ASSERT_NE(lpDialog, nullptr);
        lpDialog->setTextValue("Sevnlet");
        lpDialog->accept();
    });
    lrUi.actionExpert_Mode->trigger();
    EXPECT_FALSE(lrUi.actionExpert_Mode->isChecked());
    EXPECT_EQ(lrUi.tabWidget->count(), 3);
    EXPECT_TRUE(lvStatus.contains("Invalid password...")) << lvStatus.join(" | ").toStdString();

    answerNextModal([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<QInputDialog*>(apWidget);
        ASSERT_NE(lpDialog, nullptr);
        lpDialog->setTextValue("sevnlet");
        lpDialog->accept();
    });
    lrUi.actionExpert_Mode->trigger();
    EXPECT_TRUE(lrUi.actionExpert_Mode->isChecked());
    EXPECT_EQ(lrUi.tabWidget->count(), 5);
    EXPECT_EQ(lpWindow->parts().mpExpertLabel->text(), "EXPERT MODE");
    EXPECT_TRUE(lrUi.actionDebug_Levels->isVisible());

    // Off asks nothing.
    lrUi.actionExpert_Mode->trigger();
    EXPECT_EQ(lrUi.tabWidget->count(), 3);
    EXPECT_FALSE(lrUi.actionDebug_Levels->isVisible());
}

TEST_F(EndToEnd, ExitDuringARunCancelsItThenClosesTheWorkRequestWithItsQuestion)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "QUIT";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    ASSERT_TRUE(mpRun->start(lcLens));
    tcMeasurementRuns* lpRuns = lpWindow->measurementRuns();
    ASSERT_TRUE(lpRuns->isRunning());
    EXPECT_TRUE(lpWindow->parts().mbMeasuring);

    lpWindow->form().actionExit->trigger();
    EXPECT_FALSE(lpRuns->isRunning());
    EXPECT_FALSE(lpWindow->parts().mbMeasuring);
    EXPECT_EQ(lpWindow->parts().mpCalcEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_TRUE(mpRun->boxes().contains("Would you like to run a report?")) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_EQ(lpWindow->parts().mpWidgetWR->workRequest(), nullptr);
    EXPECT_FALSE(lpWindow->isVisible());
    EXPECT_TRUE(QFileInfo::exists(mpDemo->workRequestFolder() + "/WR_QUIT/WR_QUIT_1.xlsx"));
}

// Lens after lens from the one recording, as the README says: each Start plays it from its
// beginning, nothing of it plays between runs, and every lens gets the recording's result.
TEST_F(EndToEnd, LensAfterLensFromOneRecording)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    tcOTGInterface* lpOTG = lpWindow->parts().mpOTG;
    QLabel* lpMode = lpWindow->parts().mpPlaybackControls->modeLabel();
    EXPECT_FALSE(lpOTG->isPlaying()) << "nothing plays before Start";
    EXPECT_EQ(lpMode->text(), "OTG PLAYBACK READY");
    QList<int> lvFirstScans;
    bool lbAwaitFirst = false;
    QObject::connect(lpOTG, &tcOTGInterface::otg_data_available, lpWindow, [&](tpDataOtg apData) {
        if (lbAwaitFirst)
            lvFirstScans << apData->scan_index;
        lbAwaitFirst = false;
    });

    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "LENSES";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    QList<tpMeasurement> lvResults;
    for (const char* lpNumber : {"1", "2"})
    {
        SCOPED_TRACE(lpNumber);
        lcLens.msNumber = lpNumber;
        lbAwaitFirst = true;
        ASSERT_TRUE(mpRun->start(lcLens)) << mpRun->boxes().join(" | ").toStdString();
        ASSERT_TRUE(mpRun->waitForEnd(90000)) << mpRun->stateText().toStdString() << " | "
                                              << mpRun->boxes().join(" | ").toStdString();
        ASSERT_TRUE(mpRun->acknowledgeComplete(5000));
        lvResults << mpRun->result();
        // The recording stands still until the next Start.
        EXPECT_FALSE(lpOTG->isPlaying());
        EXPECT_EQ(lpMode->text(), "OTG PLAYBACK READY");
    }
    EXPECT_TRUE(mpRun->unexpected().isEmpty()) << mpRun->unexpected().join(" | ").toStdString();
    EXPECT_EQ(mpRun->boxes(), QStringList({"Measurement Complete", "Measurement Complete"}));

    // Both runs began at the recording's first record and measured its lens alike.
    const tcLensModel m = tcDemoWorkspace::lensModel();
    const QVector<tpDataOtg> lvRecording = tcDemoWorkspace::recording();
    EXPECT_EQ(lvFirstScans, QList<int>({lvRecording.first()->scan_index, lvRecording.first()->scan_index}));
    ASSERT_EQ(lvResults.size(), 2);
    ASSERT_TRUE(lvResults[0] && lvResults[1]);
    for (const tpMeasurement& r : lvResults)
    {
        EXPECT_NEAR(r->salineRI(), m.ns, 3e-5);
        EXPECT_NEAR(r->lensRI(), m.nl, 5e-4);
        EXPECT_NEAR(r->lensCT(), m.ct, 1e-4);
    }
    // The two runs see the same records, but which of them fall into each position's block
    // follows the run's own timing at the playback pace, so the lens comes out alike within
    // the recording's noise rather than to the last digit.
    EXPECT_NEAR(lvResults[1]->salineRI(), lvResults[0]->salineRI(), 1e-5);
    EXPECT_NEAR(lvResults[1]->lensRI(), lvResults[0]->lensRI(), 2e-4);
    EXPECT_NEAR(lvResults[1]->lensCT(), lvResults[0]->lensCT(), 5e-5);

    // Two summary lines, one for each lens, and both records in the work request.
    const QStringList lvLines = csvLines(summaryFile("LENSES"));
    ASSERT_EQ(lvLines.size(), 3) << lvLines.join("\n").toStdString();
    const QStringList lvHead = lvLines[0].split(',');
    for (int i = 1; i <= 2; ++i)
    {
        const QStringList lvRow = lvLines[i].split(',');
        EXPECT_EQ(lvRow.value(lvHead.indexOf("Lens No.")), QString("\"%1\"").arg(i));
        EXPECT_EQ(lvRow.value(lvHead.indexOf("Lens RI")), QString::number(lvResults[i - 1]->lensRI(), 'f', 6));
    }
    EXPECT_EQ(recordCount(lpWindow), 2);
}

// Fast and Loop are shown as the settings keep them, take effect in expert mode, and are
// written back as they were in either mode.
TEST_F(EndToEnd, FastAndLoopAreRestoredFromTheSettingsAndKept)
{
    struct tsCase
    {
        const char* mpName;
        QStringList mvArgs;
        bool mbExpert;
    };
    const tsCase cvCases[] = {
        {"expert mode", {"-internal", "-pbfile", mpDemo->playbackFile()}, true},
        {"operator", {}, false},
    };
    for (const tsCase& lrCase : cvCases)
    {
        SCOPED_TRACE(lrCase.mpName);
        {
            QSettings lcIni(mpDemo->settingsFile(), QSettings::IniFormat);
            lcIni.setValue("FastPlayback", true);
            lcIni.setValue("Loop", true);
        }
        tcMainWindow* lpWindow = startOnDemo(lrCase.mvArgs);
        ASSERT_TRUE(lpWindow);
        tcPlaybackControls* lpControls = lpWindow->parts().mpPlaybackControls;
        EXPECT_TRUE(lpControls->fastBox()->isChecked());
        EXPECT_TRUE(lpControls->loopBox()->isChecked());
        tcOTGInterface* lpOTG = lpWindow->parts().mpOTG;
        EXPECT_EQ(lpOTG->playbackInterval(), lrCase.mbExpert ? 10 : 50);
        EXPECT_EQ(lpOTG->loop(), lrCase.mbExpert);
        mpRun.reset();
        mpProgram->end();
        QSettings lcIni(mpDemo->settingsFile(), QSettings::IniFormat);
        EXPECT_TRUE(lcIni.value("FastPlayback").toBool());
        EXPECT_TRUE(lcIni.value("Loop").toBool());
    }
}

// Start says why it does nothing: no work request open, then no scans to measure (no gauge,
// and recordings that are none refused as they are chosen). What was measured before stays.
TEST_F(EndToEnd, AStartThatCannotMeasureSaysWhyAndKeepsWhatWasMeasured)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    tcMeasurementRuns* lpRuns = lpWindow->measurementRuns();
    QPushButton* lpStart = lpWindow->parts().mpMeasurementsDisplay->startButton();
    ASSERT_TRUE(lpStart->isEnabled());
    lpStart->click();
    EXPECT_FALSE(lpRuns->isRunning());
    ASSERT_FALSE(mpRun->boxes().isEmpty());
    EXPECT_TRUE(mpRun->boxes().last().startsWith("No work request is open.\nPress New on the Work Request page"))
        << mpRun->boxes().last().toStdString();

    // A lens measured from the recording.
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "NOSCANS";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    ASSERT_TRUE(mpRun->start(lcLens));
    ASSERT_TRUE(mpRun->waitForEnd(90000)) << mpRun->stateText().toStdString();
    ASSERT_TRUE(mpRun->acknowledgeComplete(5000));
    const QStringList lvSummary = csvLines(summaryFile("NOSCANS"));
    ASSERT_EQ(lvSummary.size(), 2);

    QByteArray lcRandom(20000, '\0');
    for (int i = 0; i < lcRandom.size(); ++i)
        lcRandom[i] = char((i * 7919 + 13) % 251);
    struct tsCase
    {
        const char* mpName;
        QString mcFile;
        const char* mpProblem;
    };
    const tsCase cvCases[] = {
        {"empty", writeBytes("empty.otg", QByteArray()), "the file is empty"},
        {"random bytes", writeBytes("random.otg", lcRandom),
         "it does not begin with a gauge record: it is not a gauge recording"},
        {"cut short", recordingPart("cut.otg", 10, 1000), "it ends in the middle of record 11: the file was cut short"},
    };
    int lnLens = 1;
    for (const tsCase& lrCase : cvCases)
    {
        SCOPED_TRACE(lrCase.mpName);
        mpRun->chooseRecording(lrCase.mcFile);
        ASSERT_FALSE(mpRun->boxes().isEmpty());
        const QString lcBox = mpRun->boxes().last();
        EXPECT_TRUE(lcBox.startsWith(QString("The recording %1 cannot be played: %2").arg(lrCase.mcFile, lrCase.mpProblem)))
            << lcBox.toStdString();
        EXPECT_TRUE(lcBox.endsWith("or press Normal to measure with the gauge.")) << lcBox.toStdString();
        EXPECT_EQ(lpWindow->parts().meOTGMode, tnSystem::eOTGLive);
        EXPECT_TRUE(lpWindow->parts().mpPlaybackControls->fileLabel()->text().isEmpty());

        // The demo's gauge is disabled, so Start has nothing to measure and says so.
        lcLens.msNumber = QString::number(++lnLens);
        EXPECT_FALSE(mpRun->start(lcLens));
        EXPECT_TRUE(mpRun->boxes().last().startsWith(
            "There are no scans to measure: the gauge is disabled in the settings and no recording is chosen"))
            << mpRun->boxes().last().toStdString();
        EXPECT_FALSE(lpRuns->isRunning());
        EXPECT_TRUE(lpWindow->form().actionSettings->isEnabled());
        EXPECT_EQ(lpWindow->parts().mpMeasurementsDisplay->mode(), 0);
    }
    EXPECT_TRUE(mpRun->unexpected().isEmpty()) << mpRun->unexpected().join(" | ").toStdString();
    EXPECT_EQ(csvLines(summaryFile("NOSCANS")), lvSummary);
    EXPECT_EQ(recordCount(lpWindow), 1);
}

// A recording too short for the run: the run ends at its end, and every text says that the
// refractive-index measurement failed, and why.
TEST_F(EndToEnd, ARecordingThatEndsMidRunAbortsTheRefractiveIndexRunAndSaysSo)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    QStringList lvStatus;
    QObject::connect(lpWindow->form().statusBar, &QStatusBar::messageChanged, [&lvStatus](const QString& s) { lvStatus << s; });
    const QString lcShort = recordingPart("short.otg", tcDemoWorkspace::cnNumWait + 10);
    mpRun->chooseRecording(lcShort);
    ASSERT_EQ(lpWindow->parts().meOTGMode, tnSystem::eOTGPlayback) << mpRun->boxes().join(" | ").toStdString();

    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "SHORT";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    ASSERT_TRUE(mpRun->start(lcLens)) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_FALSE(mpRun->waitForEnd(90000));
    EXPECT_FALSE(lpWindow->measurementRuns()->isRunning());
    EXPECT_EQ(mpRun->stateText(), "Measurement aborted!");
    ASSERT_FALSE(mpRun->boxes().isEmpty());
    EXPECT_TRUE(mpRun->boxes().last().startsWith("The refractive index measurement was aborted:\nThe recording "
                                                 + lcShort + " ended before the run was complete"))
        << mpRun->boxes().last().toStdString();
    // After the recording's end, which is an error and keeps the status bar for its time.
    EXPECT_TRUE(waitUntil([&lvStatus] { return lvStatus.contains("Measurement aborted!"); }))
        << lvStatus.join(" | ").toStdString();
    EXPECT_TRUE(lvStatus.filter("Map").isEmpty()) << lvStatus.join(" | ").toStdString();
    EXPECT_TRUE(mpRun->boxes().filter("Map").isEmpty()) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_EQ(lpWindow->parts().mpMeasurementsDisplay->mode(), 0);
    EXPECT_TRUE(lpWindow->form().actionSettings->isEnabled());
    EXPECT_EQ(recordCount(lpWindow), 0);
    EXPECT_FALSE(lpWindow->parts().mpOTG->isPlaying());

    // The whole recording chosen again measures the same lens.
    mpRun->chooseRecording(mpDemo->playbackFile());
    ASSERT_TRUE(mpRun->start(lcLens)) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_TRUE(mpRun->waitForEnd(90000)) << mpRun->stateText().toStdString();
}
