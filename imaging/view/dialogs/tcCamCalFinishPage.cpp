/*
 * Saves the calibration held by the wizard and closes the wizard once that has worked. Finish and
 * the page's own button both end in validatePage, which either schedules the close or shows why
 * saving failed and keeps the page open.
 */
#include "tcCamCalFinishPage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "tcCameraCalWizard.h"
#include "tcCameraCalibration.h"
#include "tcMilApplication.h"

tcCamCalFinishPage::tcCamCalFinishPage(QWidget* apParent) : QWizardPage(apParent)
{
    setTitle(tr("Save Calibration"));
    setFinalPage(true);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    mpLabel = new QLabel(this);
    mpLabel->setWordWrap(true);
    mpSave = new QPushButton(QStringLiteral("Save... if finish broken"), this);
    lpLayout->addWidget(mpLabel);
    lpLayout->addWidget(mpSave);
    connect(mpSave, &QPushButton::clicked, this, [this]() { validatePage(); });
}

void tcCamCalFinishPage::initializePage()
{
    // The button text may carry a mnemonic marker, as in "&Finish", which must not appear in the
    // sentence.
    QString lcFinish = wizard() ? wizard()->buttonText(QWizard::FinishButton) : QString();
    lcFinish.remove('&');
    mpLabel->setText(tr("Click %1 to save the calibration.").arg(lcFinish));
    // Finish runs this page's validation once through the wizard: no second connection, so a
    // press saves once and a failure is reported once.
}

bool tcCamCalFinishPage::validatePage()
{
    auto* lpWizard = qobject_cast<tcCameraCalWizard*>(wizard());
    if (!lpWizard)
        return false;
    tcCameraCalibration* lpCalibration = lpWizard->calibration();
    if (lpCalibration && lpCalibration->saveCalibration())
    {
        // The close is delayed so that validatePage returns to its caller first. The page's own
        // button ignores the return value, so this timer is what closes the wizard in that case;
        // the guarded pointer covers a wizard deleted before it fires.
        QPointer<QWizard> lpClose(lpWizard);
        QTimer::singleShot(10, this, [lpClose]() {
            if (lpClose)
                lpClose->close();
        });
        return true;
    }
    const QString lcFile = lpCalibration ? lpCalibration->calibrationFile() : QString();
    // The calibration's own reason comes first; the application's error text fills in when there
    // is none.
    QString lcWhy = lpCalibration ? lpCalibration->saveError() : QString();
    if (lcWhy.isEmpty())
        lcWhy = tcMilApplication::errorString();
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                         tr("Unable to save Calibration File.\n%1\n%2").arg(lcFile, lcWhy), QMessageBox::Ok);
    return false;
}
