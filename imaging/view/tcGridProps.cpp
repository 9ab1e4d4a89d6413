/*
 * Lets the user set the calibration grid's region, line counts and colour, and keeps a decorator
 * on the image view that draws it. The edge, count and colour controls each write a member and ask
 * the view to repaint; the decorator then reads the values back from this window. The frame may be
 * null, in which case the form still works but there is no view to draw on.
 */
#include "tcGridProps.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "tcCalGridDecorator.h"
#include "tcImageFrame.h"

namespace
{
QSpinBox* spinBox(const char* apName, int anMaximum, QWidget* apParent)
{
    QSpinBox* lpBox = new QSpinBox(apParent);
    lpBox->setObjectName(apName);
    lpBox->setRange(0, anMaximum);
    return lpBox;
}
} // namespace

tcGridProps::tcGridProps(tcImageFrame* apFrame, QWidget* apParent) : QWidget(apParent), mpFrame(apFrame)
{
    buildForm();
    const QImage lcImage = mpFrame ? mpFrame->image() : QImage();
    // From (10, 10) to the image's last column and row.
    mcRoi = QRect(10, 10, lcImage.width() - 10, lcImage.height() - 10);
    // Connected before the boxes are filled, so that a value clamped by a box comes back into
    // mcRoi: a right edge of 11999 becomes 10000 in both.
    connectControls();
    // An image 640 wide gives left 10, width 630 and right 639. With no image the region is empty,
    // running from 10 to -1.
    spinBoxLeft->setValue(mcRoi.left());
    spinBoxTop->setValue(mcRoi.top());
    spinBoxRight->setValue(mcRoi.right());
    spinBoxBottom->setValue(mcRoi.bottom());
    spinBoxNumX->setValue(10);
    spinBoxNumY->setValue(10);
    // The clicked signal reports only the user's clicks, so the starting state has to be read from
    // the box.
    mbShowGrid = groupBox->isChecked();
    mpDecorator = new tcCalGridDecorator(this, mpFrame);
    if (mpFrame)
        mpFrame->addDecorator(mpDecorator);
}

tcGridProps::~tcGridProps()
{
    // The grid leaves the view before the window's parts go.
    delete mpDecorator;
    repaintView();
}

void tcGridProps::buildForm()
{
    setObjectName("Form");
    setWindowTitle(tr("Form"));
    QVBoxLayout* lpOuter = new QVBoxLayout(this);
    groupBox = new QGroupBox(tr("Show Grid"), this);
    groupBox->setObjectName("groupBox");
    // Unticking a checkable group box disables everything in it, so the edges, counts and both
    // buttons can be used only while the box is ticked.
    groupBox->setCheckable(true);
    groupBox->setChecked(true);
    lpOuter->addWidget(groupBox);
    QGridLayout* lpGrid = new QGridLayout(groupBox);
    lpGrid->setObjectName("gridLayout");

    spinBoxLeft = spinBox("spinBoxLeft", 1000, groupBox);
    spinBoxTop = spinBox("spinBoxTop", 1000, groupBox);
    spinBoxRight = spinBox("spinBoxRight", 10000, groupBox);
    spinBoxBottom = spinBox("spinBoxBottom", 10000, groupBox);
    spinBoxNumX = spinBox("spinBoxNumX", 100, groupBox);
    // The decorator divides the region by the line count, so the helper's minimum of 0 is raised
    // to 1.
    spinBoxNumX->setMinimum(1);
    spinBoxNumX->setValue(10);
    spinBoxNumX->setSuffix(tr(" Vertical Lines"));
    spinBoxNumY = spinBox("spinBoxNumY", 100, groupBox);
    spinBoxNumY->setMinimum(1);
    spinBoxNumY->setValue(10);
    spinBoxNumY->setSuffix(tr(" Horizontal Lines"));
    pushButtonColor = new QPushButton(tr("Grid Color"), groupBox);
    pushButtonColor->setObjectName("pushButtonColor");
    pushButtonDoCal = new QPushButton(tr("Do Calibration"), groupBox);
    pushButtonDoCal->setObjectName("pushButtonDoCal");

    const char* lvNames[] = {"label", "label_2", "label_4", "label_3"};
    const QString lvTexts[] = {tr("Left"), tr("Top"), tr("Right"), tr("Bottom")};
    QSpinBox* lvEdges[] = {spinBoxLeft, spinBoxTop, spinBoxRight, spinBoxBottom};
    QWidget* lvThird[] = {spinBoxNumX, spinBoxNumY, pushButtonColor, pushButtonDoCal};
    for (int row = 0; row < 4; ++row)
    {
        QLabel* lpLabel = new QLabel(lvTexts[row], groupBox);
        lpLabel->setObjectName(lvNames[row]);
        lpGrid->addWidget(lpLabel, row, 0);
        lpGrid->addWidget(lvEdges[row], row, 1);
        lpGrid->addWidget(lvThird[row], row, 2);
    }
    setTabOrder(groupBox, spinBoxLeft);
    setTabOrder(spinBoxLeft, spinBoxTop);
    setTabOrder(spinBoxTop, spinBoxRight);
    setTabOrder(spinBoxRight, spinBoxBottom);
    setTabOrder(spinBoxBottom, spinBoxNumX);
    setTabOrder(spinBoxNumX, spinBoxNumY);
    setTabOrder(spinBoxNumY, pushButtonColor);
    setTabOrder(pushButtonColor, pushButtonDoCal);
}

void tcGridProps::connectControls()
{
    connect(groupBox, &QGroupBox::clicked, this, [this](bool abOn) {
        mbShowGrid = abOn;
        repaintView();
    });
    // Ties an edge box to the QRect setter that moves that edge alone: with left 10 and right 639,
    // setting left to 110 cuts the width from 630 to 530. The edges may cross, as left 100 with
    // right 50 gives a width of -49; the decorator skips a mapped region without a positive width.
    auto lfEdge = [this](QSpinBox* apBox, void (QRect::*apSet)(int)) {
        connect(apBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, apSet](int anValue) {
            (mcRoi.*apSet)(anValue);
            repaintView();
        });
    };
    lfEdge(spinBoxLeft, &QRect::setLeft);
    lfEdge(spinBoxTop, &QRect::setTop);
    lfEdge(spinBoxRight, &QRect::setRight);
    lfEdge(spinBoxBottom, &QRect::setBottom);
    connect(spinBoxNumX, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int anValue) {
        mnVerticalLines = anValue;
        repaintView();
    });
    connect(spinBoxNumY, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int anValue) {
        mnHorizontalLines = anValue;
        repaintView();
    });
    connect(pushButtonColor, &QPushButton::clicked, this, &tcGridProps::changeColor);
    connect(pushButtonDoCal, &QPushButton::clicked, this, &tcGridProps::doCameraCalibration);
}

void tcGridProps::changeColor()
{
    // The dialog has no parent and runs no modal loop: show() returns at once, and closing deletes
    // it. The colorSelected signal comes only on acceptance, so cancelling keeps mcGridColor.
    QColorDialog* lpDialog = new QColorDialog(mcGridColor, nullptr);
    lpDialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog may outlive the window: the connection goes with the window.
    connect(lpDialog, &QColorDialog::colorSelected, this, [this](const QColor& acColor) {
        mcGridColor = acColor;
        repaintView();
    });
    lpDialog->show();
    lpDialog->raise();
}

void tcGridProps::showEvent(QShowEvent* apEvent)
{
    QWidget::showEvent(apEvent);
    // Showing this window does not in itself redraw the image view, so the repaint is asked for
    // here.
    repaintView();
}

void tcGridProps::repaintView()
{
    if (mpFrame)
        mpFrame->update();
}
