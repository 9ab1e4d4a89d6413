// Measurements end to end, through the real window started as main starts it: the demo
// workspace's recording played back in the gauge's place with the stage disabled (the demo
// path of scripts/run.sh), the files read back by independent readers, and the window
// closed in the middle of a run without losing a record of the open work request.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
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
        QCheckBox* lpFast = lpWindow->parts().mpPlaybackControls->findChild<QCheckBox*>("checkBoxFastPlayback");
        if (lpFast && !lpFast->isChecked())
            lpFast->click();
        return lpWindow;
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
