/*
 * Embeds the calibration settings form in a wizard page and ties its loading and saving to the
 * wizard's steps. Entering the page loads the values, the form's dirty signal sets
 * mbSettingsChanged, and leaving it saves when that flag is set.
 */
#include "tcCamCalSetupPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPixmap>

#include "tcCameraCalSettings.h"
#include "tcCameraCalWizard.h"
#include "tnPicture.h"

tcCamCalSetupPage::tcCamCalSetupPage(QWidget* apParent) : QWizardPage(apParent)
{
    setTitle(tr("Setting things up..."));
    setSubTitle(tr("Specify basic information about the system and position calibration target."));
    setPixmap(QWizard::WatermarkPixmap,
              tnPicture::pixmap(QStringLiteral(":/Resources/cal_grid.png")).scaledToWidth(tcCameraCalWizard::pictureWidth()));
    QGridLayout* lpGrid = new QGridLayout(this);
    lpGrid->setObjectName("gridLayout");
    QGroupBox* lpSettingsBox = new QGroupBox(this);
    lpSettingsBox->setObjectName("groupBoxSettings");
    QGridLayout* lpSettingsGrid = new QGridLayout(lpSettingsBox);
    lpSettingsGrid->setObjectName("gridLayoutSettings");
    mpSettings = new tcCameraCalSettings(lpSettingsBox);
    // The form's own buttons are hidden because validatePage does the saving here.
    mpSettings->setButtonsVisible(false);
    lpSettingsGrid->addWidget(mpSettings, 0, 0);
    QGroupBox* lpRunBox = new QGroupBox(this);
    lpRunBox->setObjectName("groupBoxRun");
    lpGrid->addWidget(lpSettingsBox, 0, 0);
    lpGrid->addWidget(lpRunBox, 1, 0);
    connect(mpSettings, &tcSettingsWidget::dirty, this, [this]() { mbSettingsChanged = true; });
}

void tcCamCalSetupPage::initializePage()
{
    mpSettings->loadSettings(getSettings());
    // Values set by loading are not the operator's changes.
    mbSettingsChanged = false;
}

bool tcCamCalSetupPage::validatePage()
{
    // With no change reported nothing is written, so merely passing through leaves the stored
    // settings alone.
    if (mbSettingsChanged)
    {
        mpSettings->saveSettings(getSettings());
        // Cleared after saving, so a second pass without new edits does not write again.
        mbSettingsChanged = false;
    }
    return true;
}
