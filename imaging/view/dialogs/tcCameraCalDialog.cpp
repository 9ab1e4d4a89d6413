/*
 * Edits the three pairs that tie camera pixels to stage positions. The pairs live in
 * tcPlatformData and are changed there directly; the table is a copy for display, refilled by
 * writeRow. Setting a point or tweaking a pixel leaves the transforms alone until slot_apply
 * recalculates and saves. The constructor keeps the earlier pairs in mvOriginal, and Cancel or
 * closing the window puts them back. mbSettled records that this choice has been made, so that
 * closeEvent does not undo an applied calibration.
 */
#include "tcCameraCalDialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>

#include "tcAlignControls.h"
#include "tcImageFrame.h"
#include "tcSpinBoxDelegate.h"

namespace
{
// The order must match the header labels set in buildForm, since these values are used as column
// indices.
enum teColumn { ePoint, eXPixel, eYPixel, eXMm, eYMm };

QTableWidgetItem* centredItem(const QString& arText, bool abEditable)
{
    QTableWidgetItem* lpItem = new QTableWidgetItem(arText);
    lpItem->setTextAlignment(Qt::AlignCenter);
    if (!abEditable)
        lpItem->setFlags(lpItem->flags() & ~Qt::ItemIsEditable);
    return lpItem;
}
} // namespace

tcCameraCalDialog::tcCameraCalDialog(tcImageFrame* apFrame, tcAlignControls* apAlign, QWidget* apParent)
    : QDialog(apParent), mpFrame(apFrame), mpAlign(apAlign)
{
    buildForm();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Each pixel column has its own delegate, because both report to one slot that tells them
    // apart by its isX argument.
    tcSpinBoxDelegate* lpX = new tcSpinBoxDelegate(true, this);
    tcSpinBoxDelegate* lpY = new tcSpinBoxDelegate(false, this);
    tableWidget->setItemDelegateForColumn(eXPixel, lpX);
    tableWidget->setItemDelegateForColumn(eYPixel, lpY);
    connect(lpX, &tcSpinBoxDelegate::sig_spinBox_valueChanged, this, &tcCameraCalDialog::slot_spinBox_valueChanged);
    connect(lpY, &tcSpinBoxDelegate::sig_spinBox_valueChanged, this, &tcCameraCalDialog::slot_spinBox_valueChanged);

    tableWidget->verticalHeader()->hide();
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    tableWidget->setRowCount(3);
    for (int r = 0; r < 3; ++r)
        tableWidget->setItem(r, ePoint, centredItem(QString::number(r + 1), false));

    // What Cancel and closing the window go back to.
    mvOriginal = tcPlatformData::instance()->calibrationPoints();
    // Must follow the copy above: it replaces the pairs with the default ones, and Cancel would
    // otherwise return to those. It also fills the table for the first time.
    slot_reset();

    tableWidget->setCurrentCell(0, 0);
    connect(pushButton_reset, &QPushButton::clicked, this, &tcCameraCalDialog::slot_reset);
    connect(pushButton_apply, &QPushButton::clicked, this, &tcCameraCalDialog::slot_apply);
    connect(pushButton_cancel, &QPushButton::clicked, this, &tcCameraCalDialog::slot_cancel);

    mpMenu = new QMenu(tr("Calibration"), this);
    // The menu counts from 1 and the pairs from 0, so "Set point 3" sets pair 2. The number is
    // captured by value because it changes with the loop.
    for (int n = 1; n <= 3; ++n)
        connect(mpMenu->addAction(tr("Set point %1").arg(n)), &QAction::triggered, this, [this, n] { setPoint(n - 1); });
    if (mpFrame)
    {
        mpFrame->setCalibrationMenu(mpMenu);
        mpFrame->onShowCalMarksAction(true);
    }
}

// Takes the menu back from the frame: it is a child of this dialog and is deleted with it, right
// after this body has run.
tcCameraCalDialog::~tcCameraCalDialog()
{
    if (mpFrame)
    {
        mpFrame->onShowCalMarksAction(false);
        mpFrame->setCalibrationMenu(nullptr);
    }
}

void tcCameraCalDialog::buildForm()
{
    setObjectName("tcCameraCalDialog");
    resize(325, 160);
    setMinimumSize(325, 160);
    QGridLayout* lpGrid = new QGridLayout(this);
    lpGrid->setObjectName("gridLayout");
    label = new QLabel(tr("Move laser to the desired location using the alignment controls.\nRight click the pixel on "
                          "the image, select calibration and then select set point."),
                       this);
    label->setObjectName("label");
    label->setWordWrap(true);
    tableWidget = new QTableWidget(3, 5, this);
    tableWidget->setObjectName("tableWidget");
    tableWidget->setHorizontalHeaderLabels({tr("Point"), tr("X Pixel"), tr("Y Pixel"), tr("X mm"), tr("Y mm")});
    // Editing opens on a double click only, and just in the two pixel columns, as writeRow creates
    // the other cells without the editable flag.
    tableWidget->setEditTriggers(QAbstractItemView::DoubleClicked);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->horizontalHeader()->setDefaultSectionSize(60);
    label_2 = new QLabel(tr("Double click on a pixel value to tweak."), this);
    label_2->setObjectName("label_2");

    QHBoxLayout* lpButtons = new QHBoxLayout;
    lpButtons->setObjectName("horizontalLayout");
    pushButton_reset = new QPushButton(tr("Reset"), this);
    pushButton_reset->setObjectName("pushButton_reset");
    pushButton_reset->setToolTip(tr("<html><head/><body><p>Start over by returning to the orthogonal calibration "
                                    "points.</p></body></html>"));
    pushButton_apply = new QPushButton(tr("Apply"), this);
    pushButton_apply->setObjectName("pushButton_apply");
    pushButton_apply->setToolTip(tr("<html><head/><body><p>Apply and save the current calibration "
                                    "points.</p></body></html>"));
    pushButton_cancel = new QPushButton(tr("Cancel"), this);
    pushButton_cancel->setObjectName("pushButton_cancel");
    pushButton_cancel->setToolTip(tr("<html><head/><body><p>Cancel and return to the original calibration "
                                     "points.</p></body></html>"));
    lpButtons->addWidget(pushButton_reset);
    lpButtons->addWidget(pushButton_apply);
    lpButtons->addStretch();
    lpButtons->addWidget(pushButton_cancel);

    lpGrid->addWidget(label, 0, 0);
    lpGrid->addWidget(tableWidget, 1, 0);
    lpGrid->addWidget(label_2, 2, 0);
    lpGrid->addLayout(lpButtons, 3, 0);
}

// Shows whole pixels and six significant digits: a camera x of 412.7 appears as 412 and a stage x
// of 12.34567 as 12.3457. The stored pair keeps its full values. A row without a pair is left as
// it is.
void tcCameraCalDialog::writeRow(int anRow)
{
    const QVector<CalPoint> lvPairs = tcPlatformData::instance()->calibrationPoints();
    if (anRow < 0 || anRow >= lvPairs.size())
        return;
    const CalPoint& p = lvPairs[anRow];
    tableWidget->setItem(anRow, eXPixel, centredItem(QString::number(int(std::trunc(p.camera.x()))), true));
    tableWidget->setItem(anRow, eYPixel, centredItem(QString::number(int(std::trunc(p.camera.y()))), true));
    tableWidget->setItem(anRow, eXMm, centredItem(QString::number(p.stage.x(), 'g', 6), false));
    tableWidget->setItem(anRow, eYMm, centredItem(QString::number(p.stage.y(), 'g', 6), false));
}

// Joins the pixel selected in the image with the stage position at this moment, so the stage must
// already stand where the beam was seen. Without a frame or alignment controls one half of the
// pair is unavailable and nothing changes.
void tcCameraCalDialog::setPoint(int anRow)
{
    if (!mpFrame || !mpAlign)
        return;
    tcPlatformData::instance()->setCalibrationPoint(anRow, mpFrame->selectedPixel(), mpAlign->position());
    mpFrame->update();
    writeRow(anRow);
    tableWidget->selectRow(anRow);
}

// A tweak moves the row's pixel only; its stage position stays the one that was set with it.
void tcCameraCalDialog::slot_spinBox_valueChanged(int value, bool isX)
{
    // The signal carries no row, so the current row of the table is taken as the one being edited.
    const int r = tableWidget->currentRow();
    const QVector<CalPoint> lvPairs = tcPlatformData::instance()->calibrationPoints();
    if (r < 0 || r >= lvPairs.size())
        return;
    const QTableWidgetItem* lpX = tableWidget->item(r, eXPixel);
    const QTableWidgetItem* lpY = tableWidget->item(r, eYPixel);
    if (!lpX || !lpY || lpX->text().isEmpty() || lpY->text().isEmpty())
        return;
    // Both coordinates start from the displayed whole numbers, and the edited one is then replaced
    // by the new value. A pair at (412.7, 300.9) whose X is tweaked to 415 is therefore stored as
    // (415, 300), dropping the fraction of Y as well.
    QPoint lcPixel(lpX->text().toInt(), lpY->text().toInt());
    if (isX)
        lcPixel.setX(value);
    else
        lcPixel.setY(value);
    tcPlatformData::instance()->setCalibrationPoint(r, lcPixel, lvPairs[r].stage);
    if (mpFrame)
        mpFrame->update();
}

void tcCameraCalDialog::slot_reset()
{
    if (mpFrame)
        mpFrame->resetCalibration();
    else
        tcPlatformData::instance()->setDefaultCalibration();
    // The pairs were changed behind the table, so the three rows are read again.
    for (int r = 0; r < 3; ++r)
        writeRow(r);
}

void tcCameraCalDialog::slot_apply()
{
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    // Comes before saving because the scale is saved along with the pairs and has to belong to the
    // new ones.
    lpPlatform->recalculate();
    lpPlatform->saveSettings(getSettings());
    if (mpFrame)
        mpFrame->loadSettings();
    // Set before close(), which runs closeEvent at once; otherwise the pairs just applied would be
    // replaced by the original ones.
    mbSettled = true;
    close();
}

void tcCameraCalDialog::slot_cancel()
{
    restoreOriginalPairs();
    // Reloads the frame's settings after the pairs are back, in the same order as slot_apply.
    if (mpFrame)
        mpFrame->loadSettings();
    mbSettled = true;
    close();
}

void tcCameraCalDialog::restoreOriginalPairs()
{
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    lpPlatform->setCalibrationPoints(mvOriginal);
    // Putting the pairs back does not touch the transforms, so they are derived again here to
    // match.
    lpPlatform->recalculate();
    if (mpFrame)
        mpFrame->update();
}

void tcCameraCalDialog::closeEvent(QCloseEvent* apEvent)
{
    // Closed through the window: nothing was applied, so the pairs go back as well.
    if (!mbSettled)
    {
        restoreOriginalPairs();
        // A further close event then leaves the pairs alone, including changes made elsewhere in
        // the meantime.
        mbSettled = true;
    }
    // Hidden before the signal goes out, so receivers find the dialog already off the screen.
    hide();
    emit sig_cameraCal_closing();
    apEvent->accept();
}

void tcCameraCalDialog::showEvent(QShowEvent* apEvent)
{
    QDialog::showEvent(apEvent);
    // Done on showing, when the constructor has already filled the cells whose contents decide the
    // widths.
    tableWidget->resizeColumnsToContents();
}
