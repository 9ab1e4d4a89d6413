/*
 * Presses the main window's own buttons and answers the modal windows that come up in between. The
 * public steps click and wait, while a 10 ms timer calls answer(), which also fires inside the
 * nested event loop of an open dialog. Both sides share the work-request name, the recording and
 * the report answer, which a step sets before its click, and the list of box texts, which answer()
 * fills and the completion check counts. The steps go open, start, wait, acknowledge, close, as in
 * runOnce(); a recording has to be chosen before the start.
 */
#include "tcDemoRun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "tcInputDialog.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcMeasurementRuns.h"
#include "tcMeasurementsDisplay.h"
#include "tcPlaybackControls.h"
#include "tcSelectCuvetteDlg.h"
#include "tcSettings.h"
#include "tcWidgetWR.h"
#include "tcWorkRequestPaths.h"
#include "testWait.h"

tcDemoRun::tcDemoRun(tcMainWindow* apWindow) : mpWindow(apWindow)
{
    mcPoll.setInterval(10);
    connect(&mcPoll, &QTimer::timeout, this, &tcDemoRun::answer);
    mcPoll.start();
}

tcDemoRun::~tcDemoRun() = default;

void tcDemoRun::answer()
{
    // A window not yet visible is left for a later tick; one call answers one window at most.
    QWidget* lpModal = QApplication::activeModalWidget();
    if (!lpModal || !lpModal->isVisible())
        return;
    if (auto* lpName = qobject_cast<tcInputDialog*>(lpModal))
    {
        lpName->lineEdit()->setText(msWorkRequestName);
        lpName->accept();
        return;
    }
    if (auto* lpFiles = qobject_cast<QFileDialog*>(lpModal))
    {
        // This object name belongs to Qt's own file dialog, so native dialogs have to be switched
        // off for it to be found.
        if (QLineEdit* lpName = lpFiles->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            lpName->setText(msRecording);
        lpFiles->selectFile(msRecording);
        static_cast<QDialog*>(lpFiles)->accept();   // QFileDialog::accept, reached through its base
        return;
    }
    if (auto* lpCuvette = qobject_cast<tcSelectCuvetteDlg*>(lpModal))
    {
        if (!lpCuvette->checkBox()->isChecked())
            lpCuvette->checkBox()->click();
        lpCuvette->continueButton()->click();
        return;
    }
    if (auto* lpBox = qobject_cast<QMessageBox*>(lpModal))
    {
        mvBoxes << lpBox->text();
        // Only the report question gets Yes or No. "Measurement Complete", for example, fails the
        // text test below and gets OK; a box without OK gets its default button, and one without
        // either is rejected.
        QAbstractButton* lpButton = lpBox->button(mbReportAnswer ? QMessageBox::Yes : QMessageBox::No);
        if (!lpButton || lpBox->text() != QLatin1String("Would you like to run a report?"))
            lpButton = lpBox->button(QMessageBox::Ok);
        if (!lpButton)
            lpButton = lpBox->defaultButton();
        if (lpButton)
            lpButton->click();
        else
            lpBox->reject();
        return;
    }
    // File dialogs and message boxes are QDialogs too, so this catch-all must stay last or it
    // would reject them.
    mvUnexpected << lpModal->windowTitle();
    if (auto* lpDialog = qobject_cast<QDialog*>(lpModal))
        lpDialog->reject();
    else
        lpModal->close();
}

bool tcDemoRun::openWorkRequest(const tsLens& arLens)
{
    tcWidgetWR* lpWR = mpWindow->parts().mpWidgetWR;
    // Set before the click, because answer() types it while the click is still held up by the name
    // dialog.
    msWorkRequestName = arLens.msWorkRequest;
    if (QPushButton* lpNew = lpWR->findChild<QPushButton*>(QStringLiteral("pushButtonNewWR")))
        lpNew->click();
    return lpWR->workRequest() != nullptr;
}

bool tcDemoRun::start(const tsLens& arLens)
{
    tcWidgetWR* lpWR = mpWindow->parts().mpWidgetWR;
    lpWR->findChild<QLineEdit*>(QStringLiteral("lineEditLensLot"))->setText(arLens.msLot);
    lpWR->findChild<QLineEdit*>(QStringLiteral("lineEditlensName"))->setText(arLens.msName);
    lpWR->findChild<QLineEdit*>(QStringLiteral("lineEditLensNo"))->setText(arLens.msNumber);
    QPushButton* lpStart = mpWindow->parts().mpMeasurementsDisplay->startButton();
    if (!lpStart->isEnabled())
        return false;
    // Taken before the click, so that a box shown at any time after it counts for this run. With
    // one such box from an earlier run, acknowledgeComplete() waits for the second.
    mnCompleteBoxesAtStart = mvBoxes.count(QStringLiteral("Measurement Complete"));
    lpStart->click();
    return mpWindow->measurementRuns()->isRunning();
}

void tcDemoRun::chooseRecording(const QString& arFile)
{
    // The playback button is enabled only in normal mode.
    msRecording = arFile;
    tcPlaybackControls* lpControls = mpWindow->parts().mpPlaybackControls;
    for (const char* lpButton : {"pushButtonOTGNormal", "pushButtonOTGPlayback"})
        if (QPushButton* lpPush = lpControls->findChild<QPushButton*>(QLatin1String(lpButton)))
            lpPush->click();
}

bool tcDemoRun::waitForEnd(int anTimeoutMs)
{
    tcMeasurementRuns* lpRuns = mpWindow->measurementRuns();
    // The wait's own result is dropped: the label's text decides, so a run that stopped in another
    // state gives false.
    waitUntil([lpRuns] { return !lpRuns->isRunning(); }, anTimeoutMs);
    return stateText() == QLatin1String("Measurement Complete");
}

bool tcDemoRun::acknowledgeComplete(int anTimeoutMs)
{
    // Counted from the start: the tick may have shown the box while the end was awaited.
    return waitUntil([this] { return mvBoxes.count(QStringLiteral("Measurement Complete")) > mnCompleteBoxesAtStart; },
                     anTimeoutMs);
}

void tcDemoRun::closeWorkRequest(bool abReports)
{
    // Holds only while the closing call runs, as answer() reads it when the report question
    // appears; afterwards the default, yes, is back.
    mbReportAnswer = abReports;
    mpWindow->parts().mpWidgetWR->closeWorkRequestIfOpen();
    mbReportAnswer = true;
}

bool tcDemoRun::runOnce(const tsLens& arLens, int anTimeoutMs)
{
    if (!openWorkRequest(arLens) || !start(arLens))
        return false;
    // The box is awaited only after a completed run, for up to 3 seconds; the work request is
    // closed either way.
    const bool lbComplete = waitForEnd(anTimeoutMs) && acknowledgeComplete(3000);
    closeWorkRequest(true);
    return lbComplete;
}

tpMeasurement tcDemoRun::result() const
{
    return mpWindow->measurementRuns()->lastRun().finalResult();
}

QString tcDemoRun::stateText() const
{
    return mpWindow->form().labelCurrentState->text();
}

QStringList tcDemoRun::filesWritten(const QString& arWorkRequest) const
{
    QStringList lvFiles;
    const tcWorkRequestPaths lcPaths = tcWorkRequestPaths::fromSettings(arWorkRequest);
    const QString lcFolders[] = {lcPaths.folder(), lcPaths.workingFolder()};
    for (const QString& lcFolder : lcFolders)
    {
        QDirIterator lcIt(lcFolder, QDir::Files, QDirIterator::Subdirectories);
        while (lcIt.hasNext())
            lvFiles << lcIt.next();
    }
    // QDirIterator promises no order, so sorting keeps the list the same from call to call.
    lvFiles.sort();
    return lvFiles;
}
