#ifndef TCCAMCALREVIEWPAGE_H
#define TCCAMCALREVIEWPAGE_H

#include <QImage>
#include <QRect>
#include <QWizardPage>

class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class tcCalLabel;
class tcCameraCalibration;

// Third page of the calibration wizard: live camera images with the region to calibrate;
// "Run Calibration" freezes the image and calibrates from the region. The operator's region
// is kept across live images of the same size.
class tcCamCalReviewPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit tcCamCalReviewPage(QWidget* apParent = nullptr);

    void initializePage() override;

    QRect roi() const { return mcRoi; }
    bool isLive() const { return mbLive; }
    QImage image() const { return mcImage; }
    QImage calibratedImage() const { return mcCalibratedImage; }

    QGroupBox* groupBoxControls = nullptr;
    QSpinBox* spinBoxLeft = nullptr;
    QSpinBox* spinBoxTop = nullptr;
    QSpinBox* spinBoxRight = nullptr;
    QSpinBox* spinBoxBottom = nullptr;
    QPushButton* pushButton = nullptr;
    QGroupBox* groupBoxImage = nullptr;
    QPushButton* pushButtonOriginalImage = nullptr;
    QPushButton* pushButtonCalibratedImage = nullptr;
    tcCalLabel* imageLabel = nullptr;
    QLabel* infoLabel = nullptr;

public slots:
    // Takes a live image; dropped once a calibration has started.
    void setImage(QImage acImage);
    void runCalibration();

protected:
    void resizeEvent(QResizeEvent* apEvent) override;

private:
    void buildForm();
    QSpinBox* edgeBox(const char* apName, int anMaximum);
    void setEdge(QSpinBox* apBox, int anValue);
    void resetRoi();
    void showRoi();
    void fitImageLabel(const QSize& acPage);
    void updateImageButtons();

    QRect mcRoi;
    bool mbLive = true;
    tcCameraCalibration* mpCalibration = nullptr;
    QImage mcImage;
    QImage mcCalibratedImage;
};

#endif // TCCAMCALREVIEWPAGE_H
