/*
 * Shows live camera images, lets the operator choose a region and runs the calibration on it.
 * Images enter through setImage while mbLive is set; the first one, or one of a new size, resets
 * the region to the full image. The spin boxes feed setEdge, which changes mcRoi and redraws the
 * outline. runCalibration clears mbLive, so the frame it works on stays in place for comparing the
 * original with the calibrated picture, until initializePage turns live images on again.
 */
#include "tcCamCalReviewPage.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>

#include "tcCalLabel.h"
#include "tcCameraCalWizard.h"
#include "tcCameraCalibration.h"

tcCamCalReviewPage::tcCamCalReviewPage(QWidget* apParent) : QWizardPage(apParent)
{
    buildForm();
}

// Needs groupBoxControls to exist already, as it becomes the box's parent.
QSpinBox* tcCamCalReviewPage::edgeBox(const char* apName, int anMaximum)
{
    QSpinBox* lpBox = new QSpinBox(groupBoxControls);
    lpBox->setObjectName(QLatin1String(apName));
    lpBox->setMaximum(anMaximum);
    return lpBox;
}

void tcCamCalReviewPage::buildForm()
{
    QGridLayout* lpGrid = new QGridLayout(this);
    lpGrid->setObjectName("gridLayout");
    groupBoxControls = new QGroupBox(tr("Calibration"), this);
    groupBoxControls->setObjectName("groupBoxControls");
    QGridLayout* lpControls = new QGridLayout(groupBoxControls);
    lpControls->setObjectName("gridLayoutControls");
    // These maxima hold only until the first image arrives; resetRoi then sets the ranges from its
    // size.
    spinBoxLeft = edgeBox("spinBoxLeft", 1000);
    spinBoxTop = edgeBox("spinBoxTop", 1000);
    spinBoxRight = edgeBox("spinBoxRight", 10000);
    spinBoxBottom = edgeBox("spinBoxBottom", 10000);
    const struct
    {
        const char* name;
        const char* text;
        QSpinBox* box;
    } lvRows[] = {{"label_l", "Left", spinBoxLeft},
                  {"label_t", "Top", spinBoxTop},
                  {"label_r", "Right", spinBoxRight},
                  {"label_b", "Bottom", spinBoxBottom}};
    int lnRow = 0;
    for (const auto& r : lvRows)
    {
        QLabel* lpLabel = new QLabel(tr(r.text), groupBoxControls);
        lpLabel->setObjectName(QLatin1String(r.name));
        lpLabel->setBuddy(r.box);
        lpControls->addWidget(lpLabel, lnRow, 0);
        lpControls->addWidget(r.box, lnRow, 1);
        // The box pointer is copied into the lambda because the row table is local to buildForm,
        // while the connection outlives it.
        connect(r.box, QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, lpBox = r.box](int anValue) { setEdge(lpBox, anValue); });
        ++lnRow;
    }
    lpControls->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    pushButton = new QPushButton(tr("Run Calibration"), groupBoxControls);
    pushButton->setObjectName("pushButton");
    // Stays disabled until setImage has received an image that is not null.
    pushButton->setEnabled(false);
    lpControls->addWidget(pushButton, 5, 1);
    groupBoxImage = new QGroupBox(tr("Show Image"), groupBoxControls);
    groupBoxImage->setObjectName("groupBoxImage");
    QHBoxLayout* lpImageButtons = new QHBoxLayout(groupBoxImage);
    lpImageButtons->setObjectName("imgBtnLayout");
    pushButtonOriginalImage = new QPushButton(tr("Original"), groupBoxImage);
    pushButtonOriginalImage->setObjectName("pushButtonOriginalImage");
    pushButtonCalibratedImage = new QPushButton(tr("Calibrated"), groupBoxImage);
    pushButtonCalibratedImage->setObjectName("pushButtonCalibratedImage");
    for (QPushButton* lpButton : {pushButtonOriginalImage, pushButtonCalibratedImage})
    {
        lpButton->setCheckable(true);
        lpButton->setAutoExclusive(true);
        lpImageButtons->addWidget(lpButton);
    }
    lpControls->addWidget(groupBoxImage, 6, 0, 1, 2);

    imageLabel = new tcCalLabel(this);
    imageLabel->setObjectName("imageLabel");
    imageLabel->setScaledContents(true);
    infoLabel = new QLabel(this);
    infoLabel->setObjectName("infoLabel");
    infoLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    lpGrid->addWidget(groupBoxControls, 0, 0);
    lpGrid->addWidget(imageLabel, 0, 1);
    lpGrid->addWidget(infoLabel, 1, 1);
    lpGrid->setColumnStretch(0, 1);
    lpGrid->setColumnStretch(1, 2);

    connect(pushButton, &QPushButton::clicked, this, &tcCamCalReviewPage::runCalibration);
    // Both buttons change just the displayed picture; mcImage and mcCalibratedImage stay as they
    // are.
    connect(pushButtonOriginalImage, &QPushButton::clicked, this, [this]() { imageLabel->setImage(mcImage.copy()); });
    connect(pushButtonCalibratedImage, &QPushButton::clicked, this,
            [this]() { imageLabel->setImage(mcCalibratedImage.copy()); });
}

// Fetches the calibration from the wizard on entry, which is not possible in the constructor
// because the page has no wizard yet. With another kind of wizard the pointer is null and
// runCalibration does nothing.
void tcCamCalReviewPage::initializePage()
{
    auto* lpWizard = qobject_cast<tcCameraCalWizard*>(wizard());
    mpCalibration = lpWizard ? lpWizard->calibration() : nullptr;
    infoLabel->clear();
    updateImageButtons();
    mbLive = true;
}

void tcCamCalReviewPage::updateImageButtons()
{
    groupBoxImage->setEnabled(mpCalibration && mpCalibration->isCalibrated() && !mcCalibratedImage.isNull());
}

void tcCamCalReviewPage::setImage(QImage acImage)
{
    if (!mbLive)
        return;
    // The camera may reuse its buffer: keep a copy of our own.
    const bool lbNewSize = acImage.size() != mcImage.size() || mcRoi.isNull();
    // Replaced only after the size comparison above, which needs the previous image.
    mcImage = acImage.copy();
    if (lbNewSize)
        resetRoi();
    pushButton->setEnabled(!mcImage.isNull());
    imageLabel->setImage(mcImage.copy());
    showRoi();
    if (lbNewSize)
        fitImageLabel(size());
}

// The whole image, for a new image size.
void tcCamCalReviewPage::resetRoi()
{
    const int w = mcImage.width();
    const int h = mcImage.height();
    // Changing a range or value would emit valueChanged and send setEdge into mcRoi with
    // half-updated edges. The signals are held back and mcRoi is set once at the end.
    const QSignalBlocker lcLeft(spinBoxLeft), lcTop(spinBoxTop), lcRight(spinBoxRight), lcBottom(spinBoxBottom);
    // Edges are inclusive pixel indices: an image 640 wide allows 0 to 639, and QRect(0, 0, 640,
    // h) has its right edge at 639 too.
    spinBoxLeft->setRange(0, w - 1);
    spinBoxRight->setRange(0, w - 1);
    spinBoxTop->setRange(0, h - 1);
    spinBoxBottom->setRange(0, h - 1);
    spinBoxLeft->setValue(0);
    spinBoxTop->setValue(0);
    spinBoxRight->setValue(w - 1);
    spinBoxBottom->setValue(h - 1);
    mcRoi = QRect(0, 0, w, h);
}

// Moves one edge and leaves the opposite one in place, so the left edge may pass the right one
// while the operator is typing. That is accepted here and put in order by runCalibration.
void tcCamCalReviewPage::setEdge(QSpinBox* apBox, int anValue)
{
    if (apBox == spinBoxLeft)
        mcRoi.setLeft(anValue);
    else if (apBox == spinBoxTop)
        mcRoi.setTop(anValue);
    else if (apBox == spinBoxRight)
        mcRoi.setRight(anValue);
    else if (apBox == spinBoxBottom)
        mcRoi.setBottom(anValue);
    showRoi();
}

void tcCamCalReviewPage::showRoi()
{
    imageLabel->setRoi(mcRoi);
    imageLabel->update();
}

void tcCamCalReviewPage::runCalibration()
{
    if (!mpCalibration)
        return;
    // Cleared before events are processed below, so that a live image delivered there is dropped
    // and cannot replace the frame about to be calibrated.
    mbLive = false;
    infoLabel->setText(tr("Starting calibration...."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Lets the label and the cursor show before the calibration call occupies this thread.
    QCoreApplication::processEvents();

    // Edges given the wrong way round still mean the region between them; the calibration
    // works on even sizes.
    QRect lcRoi = mcRoi.normalized().intersected(mcImage.rect());
    // An odd size loses its last column or row while the top-left corner stays: 641 becomes 640.
    lcRoi.setWidth(lcRoi.width() - lcRoi.width() % 2);
    lcRoi.setHeight(lcRoi.height() - lcRoi.height() % 2);
    mcRoi = lcRoi;
    showRoi();
    const QImage lcCrop = mcImage.copy(lcRoi);
    QString lcMessage;
    // The calibration keeps the frame's pixels: the crop's corner is passed with it.
    const bool lbOk = mpCalibration->doCalibration(lcCrop, lcMessage, lcRoi.topLeft());
    // Restored before the message box can open, so the operator does not answer it under a busy
    // cursor.
    QApplication::restoreOverrideCursor();
    if (lbOk)
    {
        // Applied to the full frame and not to the crop, so that the Original and Calibrated
        // buttons show pictures of the same scene.
        mcCalibratedImage = mpCalibration->calibrateImage(mcImage);
        updateImageButtons();
    }
    else
    {
        QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                             tr("Unable to calibrate with this image.\n%1").arg(lcMessage), QMessageBox::Ok);
    }
    infoLabel->setText(lcMessage);
}

void tcCamCalReviewPage::resizeEvent(QResizeEvent* apEvent)
{
    QWizardPage::resizeEvent(apEvent);
    fitImageLabel(apEvent->size());
}

// The picture takes most of the page, in the image's proportions.
void tcCamCalReviewPage::fitImageLabel(const QSize& acPage)
{
    // One side is kept and the other follows from the image. A page of 1000x600 gives 800x540; as
    // the width is not the smaller, a 640x480 image keeps the height and gets 540 * 640 / 480 =
    // 720, so 720x540.
    int w = acPage.width() * 8 / 10;
    int h = acPage.height() * 9 / 10;
    if (!mcImage.isNull())
    {
        if (w < h)
            h = w * mcImage.height() / mcImage.width();
        else
            w = h * mcImage.width() / mcImage.height();
    }
    // At least one pixel each way, since the integer divisions can reach 0 on a very small page.
    imageLabel->setFixedSize(std::max(w, 1), std::max(h, 1));
}
