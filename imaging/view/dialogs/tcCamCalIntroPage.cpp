/*
 * Builds a static page with a picture and a wrapped text; it takes no input and stores nothing.
 */
#include "tcCamCalIntroPage.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "tcCameraCalWizard.h"
#include "tnPicture.h"

tcCamCalIntroPage::tcCamCalIntroPage(QWidget* apParent) : QWizardPage(apParent)
{
    setTitle(tr("Introduction"));
    // Scaled to the width shared through tcCameraCalWizard, as on the setup page, so that the
    // picture column stays equally wide between the two.
    setPixmap(QWizard::WatermarkPixmap,
              tnPicture::pixmap(QStringLiteral(":/Resources/splash.png")).scaledToWidth(tcCameraCalWizard::pictureWidth()));
    QLabel* lpLabel = new QLabel(tr("This wizard will walk you through calibrating the optical setup. You will need "
                                    "the correct calibration target. You will be able to configure options before "
                                    "starting. "),
                                 this);
    lpLabel->setWordWrap(true);
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(lpLabel);
}
