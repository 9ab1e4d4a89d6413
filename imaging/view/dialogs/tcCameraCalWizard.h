#ifndef TCCAMERACALWIZARD_H
#define TCCAMERACALWIZARD_H

#include <QImage>
#include <QWizard>

#include "tcDebugSource.h"
#include "tcSettings.h"

class tcCameraCalibration;
class tcCamCalIntroPage;
class tcCamCalSetupPage;
class tcCamCalReviewPage;
class tcCamCalFinishPage;

// Leads the operator through a camera calibration: an introduction, the target's settings,
// the review of live images with the region to calibrate, and saving. Works on the one
// calibration of the system, which it does not own.
class tcCameraCalWizard : public QWizard, public tcDebugSource
{
    Q_OBJECT
public:
    enum tePage
    {
        eIntroPage,
        eSetupPage,
        eReviewPage,
        eFinishPage
    };

    explicit tcCameraCalWizard(tcCameraCalibration* apCalibration, QWidget* apParent = nullptr);

    // Shows the date of the last calibration on the introduction page.
    void loadSettings(tpSettings apSettings);
    tcCameraCalibration* calibration() const { return mpCalibration; }

    tcCamCalIntroPage* introPage() const { return mpIntro; }
    tcCamCalSetupPage* setupPage() const { return mpSetup; }
    tcCamCalReviewPage* reviewPage() const { return mpReview; }
    tcCamCalFinishPage* finishPage() const { return mpFinish; }

    // Width of the pages' side pictures, in pixels.
    static int pictureWidth() { return snPictureWidth; }

public slots:
    // A camera image for the review page, whichever page is showing.
    void setImage(QImage acImage);

private:
    static int snPictureWidth;

    tcCameraCalibration* mpCalibration;
    tcCamCalIntroPage* mpIntro = nullptr;
    tcCamCalSetupPage* mpSetup = nullptr;
    tcCamCalReviewPage* mpReview = nullptr;
    tcCamCalFinishPage* mpFinish = nullptr;
};

#endif // TCCAMERACALWIZARD_H
