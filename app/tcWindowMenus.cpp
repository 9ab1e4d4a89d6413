/*
 * Carries out the window's menu actions: opening folders and files with the desktop's programs,
 * showing the about texts, loading a picture from disk and opening the calibration and settings
 * windows. Paths come from the settings, a callback or an application property and go through
 * openLocal(), which reports a failure in one place. The tool windows are shown through
 * showSized(). The stage calibration dialog is tracked in mpXYCalDialog so that one at most is
 * open, whereas the other tool windows delete themselves when closed.
 */
#include "tcWindowMenus.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QSysInfo>
#include <QUrl>

#include <qwt_global.h>

#include "tcCalcEngine.h"
#include "tcCamInterface.h"
#include "tcCameraCalDialog.h"
#include "tcCameraCalWizard.h"
#include "tcDebugLevelDlg.h"
#include "tcImageFrame.h"
#include "tcLightingIface.h"
#include "tcMilSettingsWidget.h"
#include "tcOTGInterface.h"
#include "tcOnScreenKeeper.h"
#include "tcMainWindowParts.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tcTempCtrlInterface.h"
#include "tcTempMonitor.h"
#include "tcXYCtrlInterface.h"
#include "utilities.h"

tcWindowMenus::tcWindowMenus(QWidget* apWindow, tcImageFrame* apImage, tcCalcEngine* apEngine,
                             const tcMainWindowParts& arParts, QObject* apParent)
    : QObject(apParent), tcDebugSource("quor"), mpWindow(apWindow), mpImage(apImage), mpEngine(apEngine),
      mrParts(arParts)
{
}

tcWindowMenus::~tcWindowMenus() {}

// Folders and files open with the desktop's program for them; a path from the settings is
// always a local file, never a link of another scheme. When no program takes it, a box says
// so.
void tcWindowMenus::openLocal(const QString& acPath)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(acPath)))
        return;
    qWarning() << "tcWindowMenus::openLocal" << "no program opened" << acPath;
    QMessageBox::warning(mpWindow, QApplication::applicationDisplayName(),
                         tr("No program on this computer could open %1.").arg(acPath), QMessageBox::Ok);
}

void tcWindowMenus::on_actionOpen_WR_Folder_triggered()
{
    openLocal(getSettings()->folderValue("WorkReqDir"));
}

void tcWindowMenus::on_actionOpen_Data_Files_Folder_triggered()
{
    openLocal(getSettings()->folderValue("LogDir"));
}

void tcWindowMenus::on_actionOpen_INI_file_triggered()
{
    openLocal(getSettings()->fileName());
}

void tcWindowMenus::on_actionOpen_Current_Log_File_triggered()
{
    // The callback may be unset; that and an empty name both lead to the same warning.
    const QString lcFile = mfLogFile ? mfLogFile() : QString();
    if (lcFile.isEmpty())
    {
        QMessageBox::warning(mpWindow, QApplication::applicationDisplayName(), "No log file!", QMessageBox::Ok);
        return;
    }
    openLocal(lcFile);
}

void tcWindowMenus::on_actionOpen_Debug_Log_Folder_triggered()
{
    // An unset property converts to an empty string and so ends in the warning below.
    const QString lcFolder = qApp->property("logFile").toString();
    if (lcFolder.isEmpty())
    {
        QMessageBox::warning(mpWindow, QApplication::applicationDisplayName(), "No log folder!", QMessageBox::Ok);
        return;
    }
    openLocal(lcFolder);
}

void tcWindowMenus::slot_showUserGuide()
{
    tpSettings lpSettings = getSettings();
    const QString lcGuide = lpSettings->value("userGuide").toString();
    // Stays empty as long as the guide can be opened; otherwise it holds the reason to show. The
    // empty path is tested first, so that a missing setting is not reported as a missing file.
    QString lcWhyNot;
    if (lcGuide.isEmpty())
        lcWhyNot = tr("No user guide is set up on this instrument: the key userGuide of the settings file %1 names "
                      "it.").arg(QDir::toNativeSeparators(lpSettings->fileName()));
    else if (!QFileInfo::exists(lcGuide))
        lcWhyNot = tr("The user guide %1 was not found.").arg(QDir::toNativeSeparators(lcGuide));
    if (lcWhyNot.isEmpty())
    {
        openLocal(lcGuide);
        return;
    }
    QMessageBox::warning(mpWindow, QApplication::applicationDisplayName(), lcWhyNot, QMessageBox::Ok);
}

void tcWindowMenus::on_actionDebug_Levels_triggered()
{
    tcDebugLevelDlg* lpDialog = new tcDebugLevelDlg(mpWindow);
    // Shown without blocking, the dialog outlives this method and frees itself when closed.
    lpDialog->setAttribute(Qt::WA_DeleteOnClose);
    lpDialog->show();
    lpDialog->raise();
}

// Builds one HTML table with two cells a row from the status texts of the devices. A missing OTG,
// camera, XY controller or temperature monitor leaves its heading with no text after it, while a
// missing temperature or lighting controller gets no heading at all.
QString tcWindowMenus::aboutText() const
{
    QString lcText = QStringLiteral("<table cellspacing=\"10\">");
    auto lfRow = [&lcText](const QString& acFirst, const QString& acSecond) {
        // Both texts are passed in one arg() call, which fills the places in a single pass. With
        // two chained calls, a "%2" inside a device's text would be taken for a place to fill.
        lcText += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(acFirst, acSecond);
    };
    const QString lcVersion = versionString(true) + QStringLiteral("<br>%1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__));
    lfRow(tr("<b>QUOR Display</b><br>Version %1<br>Built with <a href=\"https://www.qt.io/\">Qt %2</a> and "
             "<a href=\"https://qwt.sourceforge.io/\">Qwt %3</a>")
              .arg(lcVersion, QString::fromLatin1(qVersion()), QStringLiteral(QWT_VERSION_STR)),
          tr("<b>OTG Instrument</b>") + (mrParts.mpOTG ? mrParts.mpOTG->statusText() : QString()));
    lfRow(tr("<b>Camera</b><br>")
              + (mrParts.mpCamera ? mrParts.mpCamera->statusText().replace("\n", "<br>") : QString()),
          tr("<b>XY Controller</b><br>") + (mrParts.mpXYCtrl ? mrParts.mpXYCtrl->statusHtml() : QString()));
    lfRow(tr("<b>Temp Monitor</b><br>") + (mrParts.mpTempMonitor ? mrParts.mpTempMonitor->deviceInfo() : QString()),
          QString());
    if (mrParts.mpTempCtrlWetCell)
        lfRow(tr("<b>Wet Cell Temperature Controller</b><br>") + mrParts.mpTempCtrlWetCell->infoText(), QString());
    if (mrParts.mpTempCtrlCuvette)
        lfRow(tr("<b>Cuvette Temperature Controller</b><br>") + mrParts.mpTempCtrlCuvette->infoText(),
              mrParts.mpTempCtrlVial
                  ? tr("<b>Vial Temperature Controller</b><br>") + mrParts.mpTempCtrlVial->infoText()
                  : QString());
    if (tcLightingIface* lpLighting = mrParts.mpLighting.data())
        lfRow(tr("<b>Lighting Controller</b><br>") + lpLighting->infoText(), QString());
    QString lcSystem = tr("<b>System</b><br>")
        + tr("%1 bit %2 [%3]").arg(64).arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
    const quint64 lnBytes = tcPlatformData::totalPhysicalMemory();
    // Rounds to the nearest whole GB by adding half of one (2 to the power 29) before the shift:
    // 17,000,000,000 bytes are about 15.8 GB and show as 16, where the shift alone would give 15.
    // A result of 0 leaves the line out.
    if (lnBytes != 0)
        lcSystem += tr("<br>RAM: %1 GB").arg((lnBytes + (quint64(1) << 29)) >> 30);
    lfRow(lcSystem, tr("Build time: %1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
    lcText += QStringLiteral("</table>");
    return lcText;
}

void tcWindowMenus::ShowAbout()
{
    QMessageBox lcBox;
    lcBox.setWindowTitle(tr("About %1").arg(QApplication::applicationDisplayName()));
    // Names the format outright, so that the table is rendered and Qt does not have to guess
    // whether the text is markup.
    lcBox.setTextFormat(Qt::RichText);
    lcBox.setText(aboutText());
    lcBox.setStandardButtons(QMessageBox::Close);
    lcBox.setDefaultButton(QMessageBox::Close);
    lcBox.adjustSize();
    lcBox.exec();
}

void tcWindowMenus::onAboutQt()
{
    QMessageBox::aboutQt(mpWindow, tr("About Qt"));
}

void tcWindowMenus::on_pushButtonLoadImage_clicked(bool)
{
    tpSettings lpSettings = getSettings();
    // Each path from here on must reach endGroup(), or later keys used through this object would
    // be looked up inside FakeImageGroup. A cancelled file dialog therefore skips the block below
    // instead of returning.
    lpSettings->beginGroup("FakeImageGroup");
    const QString lcStart = lpSettings->value("FakeImagePath").toString();
    const QString lcFile =
        QFileDialog::getOpenFileName(mpWindow, tr("Select PNG image file"), lcStart, "PNG files (*.png)");
    if (!lcFile.isEmpty())
    {
        const QImage lcImage(lcFile);
        if (mpImage)
        {
            // The circles belong to the picture shown before and go before the new one is set.
            mpImage->clearCircles();
            mpImage->setImage(lcImage, tr("File: %1").arg(lcFile));
        }
        // The engine gets the same picture as the view, so it can work on a loaded file without
        // the view being there.
        if (mpEngine)
            mpEngine->setImage(lcImage);
        lpSettings->setValue("FakeImagePath", lcFile);
    }
    lpSettings->endGroup();
    // Writes the remembered path out now instead of waiting for Qt's own delayed write.
    lpSettings->sync();
}

// Shown at the size its contents ask for, which is also its smallest: its texts wrap, and a
// window smaller than they need would cut them.
void tcWindowMenus::showSized(QWidget* apWindow)
{
    apWindow->show();
    apWindow->adjustSize();
    // Has to follow adjustSize(); earlier, it would fix the size the window had before it was
    // fitted to its contents.
    apWindow->setMinimumSize(apWindow->size());
    // Sized now: kept on its screen again.
    tcOnScreenKeeper::keepOnScreen(apWindow);
    apWindow->raise();
}

void tcWindowMenus::slot_calibrateXYStage()
{
    // At most one: an open dialog goes first.
    slot_cameraCal_close();
    tcCameraCalDialog* lpDialog = new tcCameraCalDialog(mpImage, mpAlign, mpWindow);
    mpXYCalDialog = lpDialog;
    // Closing the dialog from its own side ends in the same slot as replacing it, so the pointer
    // and the object are cleared up in one place.
    connect(lpDialog, &tcCameraCalDialog::sig_cameraCal_closing, this, &tcWindowMenus::slot_cameraCal_close);
    showSized(lpDialog);
}

void tcWindowMenus::slot_calibrateCamera()
{
    tcCameraCalWizard* lpWizard = new tcCameraCalWizard(tcPlatformData::instance()->cameraCalibration(), mpWindow);
    // New camera images keep reaching the wizard while it is open; the connection ends when the
    // wizard is deleted.
    if (mpImage)
        connect(mpImage, &tcImageFrame::newImage, lpWizard, &tcCameraCalWizard::setImage);
    lpWizard->loadSettings(getSettings());
    // The connection brings only images still to come, so the current one is handed over here and
    // the wizard does not start without it.
    if (mpImage)
        lpWizard->setImage(mpImage->image());
    lpWizard->setAttribute(Qt::WA_DeleteOnClose);
    showSized(lpWizard);
}

void tcWindowMenus::slot_cameraCal_close()
{
    if (!mpXYCalDialog)
        return;
    // The order guards against re-entry: with the member cleared and the signals to this object
    // cut, a closing signal sent from close() cannot run this slot a second time. A call with no
    // dialog open does nothing.
    QDialog* lpDialog = mpXYCalDialog.data();
    mpXYCalDialog = nullptr;
    lpDialog->disconnect(this);
    lpDialog->close();
    // This slot may be running inside a signal of the dialog itself, so the object is deleted only
    // once control is back in the event loop.
    lpDialog->deleteLater();
}

void tcWindowMenus::slot_showMilSettings()
{
    tcMilSettingsWidget* lpPage = new tcMilSettingsWidget(mpWindow);
    // A widget with a parent would otherwise be placed inside the main window. With this flag it
    // gets a window of its own and is still owned by the parent. It is set before showing, since
    // changing the flags hides a visible widget.
    lpPage->setWindowFlags(Qt::Window);
    lpPage->setAttribute(Qt::WA_DeleteOnClose);
    showSized(lpPage);
}
