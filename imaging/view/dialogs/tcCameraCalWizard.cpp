/*
 * Builds the four calibration pages, registers them under their enum values and then takes in
 * outside data for them: loadSettings puts the stored date on the introduction page, and setImage
 * hands pictures to the review page.
 */
#include "tcCameraCalWizard.h"

#include "tcCamCalFinishPage.h"
#include "tcCamCalIntroPage.h"
#include "tcCamCalReviewPage.h"
#include "tcCamCalSetupPage.h"
#include "tnResources.h"

int tcCameraCalWizard::snPictureWidth = 0;

tcCameraCalWizard::tcCameraCalWizard(tcCameraCalibration* apCalibration, QWidget* apParent)
    : QWizard(apParent), tcDebugSource("CamCalWizard"), mpCalibration(apCalibration)
{
    tnResources::initialize();
    // Set before the pages are built, so a page constructor that reads pictureWidth() gets 100 and
    // not the initial 0.
    snPictureWidth = 100;
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWizardStyle(QWizard::AeroStyle);
    mpIntro = new tcCamCalIntroPage(this);
    mpSetup = new tcCamCalSetupPage(this);
    mpReview = new tcCamCalReviewPage(this);
    mpFinish = new tcCamCalFinishPage(this);
    // By default QWizard moves on to the next higher id, so the enum order sets the page order.
    setPage(eIntroPage, mpIntro);
    setPage(eSetupPage, mpSetup);
    setPage(eReviewPage, mpReview);
    setPage(eFinishPage, mpFinish);
    setWindowTitle(tr("Camera Calibration Wizard"));
}

void tcCameraCalWizard::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    const QString lcDate = apSettings->value(QStringLiteral("CameraCalibration/calDate"), QString()).toString();
    if (!lcDate.isEmpty())
        mpIntro->setSubTitle(tr("Last Calibration run %1").arg(lcDate));
    else
        mpIntro->setSubTitle(tr("Calibration has not been run"));
}

void tcCameraCalWizard::setImage(QImage acImage)
{
    mpReview->setImage(acImage);
}
