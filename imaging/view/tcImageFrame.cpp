/*
 * Shows camera frames in a widget that can be zoomed and panned, and draws stage-related marks
 * over them. setImage accepts a frame only when the previous one has been painted, and paintEvent
 * opens that gate again. Each paint first fixes the scaled size and the image origin, which the
 * picture, the overlays and the mouse mapping then share. Changes to the view state take effect
 * through a repaint requested with update(). Lens searches run on pool threads and return their
 * results through queued connections.
 */
#include "tcImageFrame.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSlider>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "tcCamInterface.h"
#include "tcCircleFinder.h"
#include "tcGridProps.h"
#include "tcImageDecorator.h"
#include "tnImageGeometry.h"

namespace
{
const QColor gcLightGreen(153, 255, 153);
const QColor gcLightYellow(255, 255, 50);
// Half the span of the position crosses in view pixels. It is added after zooming, so a cross
// spans 160 pixels at every zoom.
const int gnCrossHalf = 80;

// A pen of one pixel in the given style, with the caps and joins the grids use.
QPen gridPen(const QColor& acColour, Qt::PenStyle aeStyle)
{
    return QPen(QBrush(acColour, Qt::SolidPattern), 1, aeStyle, Qt::SquareCap, Qt::BevelJoin);
}
} // namespace

tcImageFrame::tcImageFrame(QWidget* apParent) : QFrame(apParent), tcDebugSource("ImgFrame")
{
    // Queued connections store their arguments through Qt's meta-type system, so the types must be
    // registered before a search thread delivers its ellipses.
    qRegisterMetaType<tcRotatedRect>("tcRotatedRect");
    qRegisterMetaType<QList<tcRotatedRect>>("QList<tcRotatedRect>");
    // Gives updateFrameRate a start time, so the first rate covers the time since construction and
    // not since the epoch.
    mnLastPaintMs = QDateTime::currentMSecsSinceEpoch();

    tpSettings lpSettings = getSettings();
    // The member is set directly here, so a stored value needs the same check that setZoomFactor
    // applies.
    mnZoomFactor = usableZoom(lpSettings->value("zoomFactor", 0.1).toDouble());
    mbShowTicks = lpSettings->value("showTicks", false).toBool();
    mbShowCalMarks = lpSettings->value("showCalMarks", false).toBool();
    mbShowInfo = lpSettings->value("showInfo", false).toBool();
    mnTickLength = lpSettings->value("tickLength", 3.0).toDouble();

    // This action belongs to the view and not to the menu, because the context menu is deleted
    // after each use and the check mark has to outlast it.
    mpEdgeAction = new QAction(tr("Edge Detect"), this);
    mpEdgeAction->setCheckable(true);
    mpEdgeAction->setChecked(false);
    connect(mpEdgeAction, &QAction::triggered, this, &tcImageFrame::onEdgeDetectChosen);

    // Move events are needed without a pressed button too, since the mouse position in the info
    // line follows the pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // The key handlers work only while the view has the keyboard focus, which a click gives it.
    setFocusPolicy(Qt::ClickFocus);
    mpRubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    mpRubberBand->hide();
}

tcImageFrame::~tcImageFrame() = default;

// ---------------------------------------------------------------------------------------
// Intake

bool tcImageFrame::setImage(QImage acImage, QString acLabel)
{
    // A frame is refused while the last accepted one is still unpainted, so the caller has to look
    // at the result. A hidden view gets no paint events: it can take one frame and then refuses
    // others until it is shown.
    if (!mbPainted)
        return false;
    mbPainted = false;
    ++mnFrameCount;
    // The edge filter passes the image on as it is.
    mcImage = acImage;
    // A labelled frame also drops the ellipses found earlier; a frame without a label leaves them
    // on screen.
    if (!acLabel.isEmpty())
    {
        if (mpLabel)
            mpLabel->setText(acLabel);
        mvEllipses.clear();
    }
    update();
    emit newImage(mcImage);
    // This goes out before the paint, because update() only schedules it. A receiver that calls
    // setImage straight from this signal is therefore normally refused; the second ready(), sent
    // by watchPainted, follows the paint.
    emit ready();
    watchPainted();
    return true;
}

// Says ready once more when the accepted frame has been painted.
void tcImageFrame::watchPainted()
{
    // Each accepted frame gets its own timer, owned by the view so that it cannot outlive it. The
    // timers read the shared mbPainted: if a newer frame is accepted between two ticks, an older
    // timer goes on waiting for that frame's paint.
    QTimer* lpCheck = new QTimer(this);
    lpCheck->setInterval(100);
    connect(lpCheck, &QTimer::timeout, this, [this, lpCheck] {
        if (!mbPainted)
            return;
        lpCheck->stop();
        // The timer is still emitting its timeout at this point, so it may only be deleted once
        // control is back in the event loop.
        lpCheck->deleteLater();
        emit ready();
    });
    lpCheck->start();
}

// ---------------------------------------------------------------------------------------
// Settings and state

void tcImageFrame::loadSettings()
{
    for (tcImageDecorator* lpDecorator : qAsConst(mvDecorators))
        lpDecorator->loadSettings(getSettings());
    // The general settings name a mapping file, and that name selects the second settings source
    // from which the calibration values are read.
    const QString lcMappingFile = getSettings()->value("xyMappingFile").toString();
    readCalibrationSettings(getSettings(lcMappingFile));
    update();
}

void tcImageFrame::readCalibrationSettings(tpSettings apSettings)
{
    if (!apSettings)
        return;
    mcHome = QPointF(apSettings->value("x1", 12.0).toDouble(), apSettings->value("x2", 12.0).toDouble());
}

double tcImageFrame::usableZoom(double anZoom)
{
    // Zero, negative or not a number would stop the view from stepping its grids.
    if (!std::isfinite(anZoom) || anZoom <= 0.0)
        return 0.1;
    // Only the upper end is capped: 5000 becomes 1000, while 0.02 passes unchanged because fitting
    // a large image may need it.
    return std::min(anZoom, 1000.0);
}

void tcImageFrame::setZoomFactor(double anZoom)
{
    // The check comes before the comparison, since not-a-number is unequal to everything and would
    // get past it. An unchanged zoom then costs neither a settings write nor a repaint.
    anZoom = usableZoom(anZoom);
    if (anZoom == mnZoomFactor)
        return;
    mnZoomFactor = anZoom;
    getSettings()->setValue("zoomFactor", mnZoomFactor);
    QUOR_DEBUG(1) << "tcImageFrame::setZoomFactor" << mnZoomFactor;
    update();
}

void tcImageFrame::setPixelPerMm(double anPixelPerMm)
{
    // Not-a-number fails the comparison as well and ends as 0.1, so the scale stays positive.
    mnPixelPerMm = anPixelPerMm > 0.1 ? anPixelPerMm : 0.1;
    QUOR_DEBUG(1) << "SCALE: " << mnPixelPerMm;
    update();
}

void tcImageFrame::setTargetDiameter(double anDiameter)
{
    mnTargetDiameter = anDiameter > 0.1 ? anDiameter : 0.1;
    // Cut to whole pixels with the scale valid at this moment, so the scale has to be set first:
    // 12.75 mm at 10 pixels per mm gives 127.
    mnTargetDiameterPx = int(std::trunc(mnTargetDiameter * mnPixelPerMm));
    update();
}

void tcImageFrame::setXYPosition(QPointF acPos)
{
    // While the second marker is shown, new positions move that marker and the target cross stays
    // where it is.
    if (mbShowPosition2)
        mcPosition2 = acPos;
    else
        mcTarget = acPos;
    update();
}

void tcImageFrame::showPosition2Marker(bool abShow)
{
    mbShowPosition2 = abShow;
    // The second marker starts on the target, so both crosses coincide until the next
    // setXYPosition.
    mcPosition2 = mcTarget;
    update();
}

void tcImageFrame::setROI(QRectF acRoi)
{
    mcRoi = acRoi;
    update();
}

void tcImageFrame::clearCircles()
{
    // A radius of zero stands for "no lens" and makes paintTarget skip the circle. The ellipses
    // are kept.
    mnLensRadius = 0;
    update();
}

void tcImageFrame::setLabel(QLabel* apLabel)
{
    mpLabel = apLabel;
}

QLabel* tcImageFrame::label() const
{
    return mpLabel;
}

void tcImageFrame::setCalibrationMenu(QMenu* apMenu)
{
    mpCalibrationMenu = apMenu;
}

QMenu* tcImageFrame::calibrationMenu() const
{
    return mpCalibrationMenu;
}

QSlider* tcImageFrame::edgeSlider() const
{
    return mpEdgeSlider;
}

void tcImageFrame::setExpertMode(bool abExpert)
{
    mbExpert = abExpert;
}

void tcImageFrame::setAxisDirections(double anHorizontal, double anVertical)
{
    mcAxisDirections = QPointF(anHorizontal, anVertical);
}

void tcImageFrame::resetCalibration()
{
    // The calibration is held by tnImageGeometry and not by this view, so the reset reaches
    // everything that maps through it.
    tnImageGeometry::setDefaultStageCalibration();
    update();
}

void tcImageFrame::setEllipses(QList<tcRotatedRect> alEllipses)
{
    mvEllipses = alEllipses;
    update();
}

int tcImageFrame::heightForWidth(int anWidth) const
{
    // Returning the width asks the layout for a square view; -1 is Qt's value for no preference.
    return mbHeightForWidth ? anWidth : -1;
}

bool tcImageFrame::hasHeightForWidth() const
{
    return mbHeightForWidth;
}

void tcImageFrame::storeSwitch(const char* apKey, bool abOn)
{
    // The callers have already changed their own member. This writes the value to the settings,
    // and the repaint makes it visible.
    getSettings()->setValue(QLatin1String(apKey), abOn);
    update();
}

void tcImageFrame::onShowCalMarksAction(bool abOn)
{
    mbShowCalMarks = abOn;
    storeSwitch("showCalMarks", abOn);
}

void tcImageFrame::onShowInfoAction(bool abOn)
{
    mbShowInfo = abOn;
    storeSwitch("showInfo", abOn);
}

void tcImageFrame::onShowTicksAction(bool abOn)
{
    mbShowTicks = abOn;
    storeSwitch("showTicks", abOn);
}

void tcImageFrame::onShowXYGridAction(bool abOn)
{
    mbShowXYGrid = abOn;
    storeSwitch("showXYGrid", abOn);
}

void tcImageFrame::onShowCamGridAction(bool abOn)
{
    mbShowCamGrid = abOn;
    storeSwitch("showCamGrid", abOn);
}

void tcImageFrame::onShowROIAction(bool abOn)
{
    mbShowROI = abOn;
    storeSwitch("showROI", abOn);
}

void tcImageFrame::onZoomAction(bool)
{
    // All zoom entries share this slot, so the percentage is read from the action that sent the
    // signal: 150 becomes 1.5. A direct call has no sending action and changes nothing.
    if (QAction* lpAction = qobject_cast<QAction*>(sender()))
        setZoomFactor(lpAction->data().toInt() / 100.0);
}

// ---------------------------------------------------------------------------------------
// Decorators

void tcImageFrame::addDecorator(tcImageDecorator* apDecorator)
{
    if (!apDecorator)
        return;
    // The list does not own the overlays. Its order is the drawing order, so an overlay added
    // later lies on top.
    mvDecorators.append(apDecorator);
    // Also an overlay made for another view leaves this list when it is destroyed.
    connect(apDecorator, &QObject::destroyed, this, [this, apDecorator] { mvDecorators.removeAll(apDecorator); });
    // paintDecorators reads the action's check mark, so toggling it needs a repaint. The action is
    // fetched only here: an overlay has to create it before it is added. The unique connection
    // keeps an action shared by several overlays from being connected again.
    if (QAction* lpAction = apDecorator->action())
        connect(lpAction, &QAction::triggered, this, QOverload<>::of(&QWidget::update), Qt::UniqueConnection);
}

void tcImageFrame::removeDecorator(tcImageDecorator* apDecorator)
{
    // Only pointers are compared, so the overlay's destructor can call this, and a pointer that is
    // not in the list has no effect.
    mvDecorators.removeAll(apDecorator);
}

// ---------------------------------------------------------------------------------------
// Geometry

QSize tcImageFrame::scaledImageSize() const
{
    if (!hasImage())
        return QSize(0, 0);
    return tnImageGeometry::scaledSize(mcImage.size(), mnZoomFactor);
}

void tcImageFrame::placeImage()
{
    if (!hasImage())
    {
        mcScaledSize = QSize(0, 0);
        mcImageOrigin = QPointF(0, 0);
        return;
    }
    // The origin depends on the scaled size, so that comes first. The pan is kept in view pixels
    // and is not scaled when the zoom changes.
    mcScaledSize = scaledImageSize();
    mcImageOrigin = tnImageGeometry::imageOrigin(size(), mcScaledSize) + mcPan;
}

void tcImageFrame::updateMouseWorld()
{
    // Needs the origin set by placeImage in the same paint. The exact point is kept for mapping to
    // the stage, while the pixel is cut to whole numbers: (12.8, 7.3) lies in pixel (12, 7).
    const QPointF p = tnImageGeometry::mouseToImage(mcMousePos, mcImageOrigin, mnZoomFactor);
    mcMousePixel = QPoint(int(std::trunc(p.x())), int(std::trunc(p.y())));
    mcMouseImagePoint = p;
    mcMouseWorld = tnImageGeometry::pixelToWorld(p);
}

QRect tcImageFrame::mapRectToWidget(QRect acRect) const
{
    return tnImageGeometry::imageToWidget(acRect, mcImageOrigin, mnZoomFactor);
}

QRect tcImageFrame::mapRectToImage(QRect acBand) const
{
    // Uses the origin of the last paint, which is the picture the user saw while drawing the band.
    return tnImageGeometry::bandToImage(acBand, mcImageOrigin, mnZoomFactor);
}

double tcImageFrame::fitZoom(QSize acWidget, QSize acImage)
{
    // Zero tells the caller that there is nothing to fit. Otherwise the smaller ratio wins, so
    // that the whole image is visible: an 800x600 view and a 1600x1000 image give min(0.5, 0.6) =
    // 0.5.
    if (acWidget.isEmpty() || acImage.isEmpty())
        return 0.0;
    return std::min(double(acWidget.width()) / acImage.width(), double(acWidget.height()) / acImage.height());
}

double tcImageFrame::cameraGridSpacing(double anZoom, double anPixelPerMm)
{
    // c is the length of one millimetre in view pixels. The finest division that keeps lines at
    // least 20 pixels apart is taken: at zoom 0.5 and 100 pixels per mm, c is 50; a tenth (5) and
    // a fifth (10) are too narrow, so half a millimetre with 25 pixels is used. With c = 30
    // nothing is divided.
    const double c = anZoom * anPixelPerMm;
    double d = c;
    if (c / 10.0 >= 20.0)
        d = c / 10.0;
    else if (c / 5.0 >= 20.0)
        d = c / 5.0;
    else if (c / 2.0 >= 20.0)
        d = c / 2.0;
    // Steps below one pixel would draw a solid area line by line.
    return std::isfinite(d) && d >= 1.0 ? d : 0.0;
}

// ---------------------------------------------------------------------------------------
// Mouse, keys and wheel

void tcImageFrame::mousePressEvent(QMouseEvent* apEvent)
{
    if (apEvent->button() != Qt::LeftButton)
        return;
    // Ctrl starts a region selection. The shown rubber band is then the mark by which the move and
    // release handlers tell selecting from panning.
    if (apEvent->modifiers() & Qt::ControlModifier)
    {
        mcBandOrigin = apEvent->pos();
        mpRubberBand->setGeometry(QRect(mcBandOrigin, QSize()));
        mpRubberBand->show();
        return;
    }
    // An Alt click starts nothing on the press; mouseReleaseEvent acts on it.
    if (apEvent->modifiers() & Qt::AltModifier)
        return;
    QUOR_DEBUG(1) << "tcImageFrame::mousePressEvent" << apEvent->pos();
    mcPanAnchor = apEvent->pos();
    setCursor(Qt::ClosedHandCursor);
}

void tcImageFrame::mouseMoveEvent(QMouseEvent* apEvent)
{
    const QPoint lcPos = apEvent->pos();
    if (apEvent->buttons() & Qt::LeftButton)
    {
        if (!mpRubberBand->isHidden())
        {
            // Sorting the corners lets the band be dragged in any direction. QRect includes both
            // corner points: dragging from (10, 10) to (4, 20) gives x = 4, width 7 and height 11.
            const QRect lcBand(QPoint(std::min(mcBandOrigin.x(), lcPos.x()), std::min(mcBandOrigin.y(), lcPos.y())),
                               QPoint(std::max(mcBandOrigin.x(), lcPos.x()), std::max(mcBandOrigin.y(), lcPos.y())));
            mpRubberBand->setGeometry(lcBand);
            // The stage part is that of the image pixels the band covers.
            const QRectF s = tnImageGeometry::cameraRectToStage(QRectF(mapRectToImage(lcBand)));
            emit info(QString("%1x%2 %3+%4 [%5x%6 %7+%8]")
                          .arg(lcBand.width())
                          .arg(lcBand.height())
                          .arg(lcBand.x())
                          .arg(lcBand.y())
                          .arg(s.width(), 0, 'g', 6)
                          .arg(s.height(), 0, 'g', 6)
                          .arg(s.x(), 0, 'g', 6)
                          .arg(s.y(), 0, 'g', 6));
        }
        else
        {
            // Only the step since the last event is added. The anchor has to follow, otherwise the
            // same distance would be added again with each event.
            mcPan += QPointF(lcPos - mcPanAnchor);
            mcPanAnchor = lcPos;
        }
    }
    // Only the raw position is stored here. The image and stage positions are worked out in the
    // next paint, once the image origin is known.
    mcMousePos = lcPos;
    update();
}

void tcImageFrame::mouseReleaseEvent(QMouseEvent* apEvent)
{
    if (!mpRubberBand->isHidden())
    {
        const QRect lcImageRect = mapRectToImage(mpRubberBand->geometry());
        // With Shift the region goes straight to the camera; without it the region is only
        // announced. Both get image pixels.
        if (apEvent->modifiers() & Qt::ShiftModifier)
            tcCamInterface::instance()->setROI(lcImageRect);
        else
            emit roiSelected(lcImageRect);
        mpRubberBand->hide();
    }
    else if (apEvent->button() == Qt::LeftButton && (apEvent->modifiers() & Qt::AltModifier)
             && mcMouseWorld != QPointF(0, 0))
    {
        // An Alt click is passed on only when the world position differs from exactly (0, 0),
        // which counts as no position. The values used are those of the last paint.
        emit moveRequested(altClickTarget());
        startAltClickSearch();
    }
    setCursor(Qt::CrossCursor);
    mcBandOrigin = apEvent->pos();
}

// With a grid calibration the world position under the mouse; without one the stage
// position the camera-to-stage mapping gives for the pixel (never a pixel read as mm).
QPointF tcImageFrame::altClickTarget() const
{
    if (tnImageGeometry::hasGridCalibration())
        return mcMouseWorld;
    return tnImageGeometry::cameraToStage(mcMouseImagePoint);
}

void tcImageFrame::mouseDoubleClickEvent(QMouseEvent*)
{
    setZoomFactor(1.0);
}

void tcImageFrame::keyPressEvent(QKeyEvent* apEvent)
{
    if (apEvent->key() == Qt::Key_Alt || (apEvent->modifiers() & Qt::AltModifier))
        setCursor(Qt::SizeAllCursor);
}

void tcImageFrame::keyReleaseEvent(QKeyEvent* apEvent)
{
    // A key released while Alt is held only resets the cursor, so the shortcuts below do not act
    // together with Alt.
    if (apEvent->key() == Qt::Key_Alt || (apEvent->modifiers() & Qt::AltModifier))
    {
        setCursor(Qt::CrossCursor);
        return;
    }
    switch (apEvent->key())
    {
    case Qt::Key_1:
        setZoomFactor(1.0);
        update();
        break;
    case Qt::Key_F5:
        update();
        break;
    case Qt::Key_F:
    {
        const double lnFit = fitZoom(size(), mcImage.size());
        // Without an image the fit is 0, which setZoomFactor would turn into 0.1. The test leaves
        // the zoom as it is instead.
        if (lnFit > 0.0)
        {
            // A fit may go below the menu's smallest step.
            setZoomFactor(lnFit);
            // A remaining pan would push part of the fitted image out of the view.
            mcPan = QPointF(0, 0);
            update();
        }
        break;
    }
    default:
        break;
    }
}

void tcImageFrame::wheelEvent(QWheelEvent* apEvent)
{
    if (apEvent->modifiers() & Qt::ControlModifier)
    {
        mnEdgeThreshold += qRound(apEvent->angleDelta().y() / 8.0);
        QUOR_DEBUG(0) << "mnEdgeThreshold=" << mnEdgeThreshold;
        return;
    }
    if (!hasImage())
    {
        // An ignored wheel event goes on to the parent widget, which may scroll with it.
        apEvent->ignore();
        return;
    }
    // Only the direction of the wheel counts, not its distance. The result is held between 0.1 and
    // 4.0: 3.95 steps up to 4.0, and a fitted zoom of 0.03 goes to 0.13 on the next step up.
    double lnZoom = mnZoomFactor + (apEvent->angleDelta().y() > 0 ? 0.1 : -0.1);
    lnZoom = std::max(std::min(lnZoom, 4.0), 0.1);
    setZoomFactor(lnZoom);
}

// ---------------------------------------------------------------------------------------
// Context menu, Edge Detect and Save Frame

QMenu* tcImageFrame::buildContextMenu()
{
    // The menu is built anew for each opening, so its check marks show the current state. The
    // caller has to delete it.
    QMenu* lpMenu = new QMenu(this);
    // addMenu() does not take ownership, so the calibration menu survives the deletion of this
    // one.
    if (mpCalibrationMenu)
        lpMenu->addMenu(mpCalibrationMenu);

    QMenu* lpZoom = lpMenu->addMenu("Zoom");
    // Rounded to whole percent, so that 69.9999 still marks the entry for 70. A fitted zoom of
    // 0.473 gives 47 and marks no entry.
    const int lnCurrent = int(std::trunc(mnZoomFactor * 100 + 0.5));
    // Counting in whole percent avoids the drift of repeated additions of 0.1; onZoomAction
    // divides by 100.
    for (int n = 10; n <= 400; n += 10)
    {
        QAction* lpEntry = lpZoom->addAction(QString::number(n / 100.0, 'g'));
        lpEntry->setData(n);
        lpEntry->setCheckable(true);
        lpEntry->setChecked(n == lnCurrent);
        connect(lpEntry, &QAction::triggered, this, &tcImageFrame::onZoomAction);
    }

    connect(lpMenu->addAction(tr("Re-center")), &QAction::triggered, this, [this] {
        mcPan = QPointF(0, 0);
        update();
    });
    // Makes a checkable entry that shows the current state and hands the new one to the given
    // slot. It uses triggered, which setChecked() does not emit, so setting the mark never runs
    // the slot.
    auto lfSwitch = [this, lpMenu](const QString& arText, bool abOn, void (tcImageFrame::*apSlot)(bool)) {
        QAction* lpAction = lpMenu->addAction(arText);
        lpAction->setCheckable(true);
        lpAction->setChecked(abOn);
        connect(lpAction, &QAction::triggered, this, apSlot);
        return lpAction;
    };
    lfSwitch(tr("Show Info"), mbShowInfo, &tcImageFrame::onShowInfoAction);
    // The entry is offered only once a region has been set.
    if (!mcRoi.isNull())
        lfSwitch(tr("Show ROI"), mbShowROI, &tcImageFrame::onShowROIAction);
    lfSwitch(tr("Show Ticks"), mbShowTicks, &tcImageFrame::onShowTicksAction);
    lfSwitch(tr("Show XY Grid"), mbShowXYGrid, &tcImageFrame::onShowXYGridAction);
    lfSwitch(tr("Show Camera Grid"), mbShowCamGrid, &tcImageFrame::onShowCamGridAction);
    lfSwitch(tr("Show Calibration Points"), mbShowCalMarks, &tcImageFrame::onShowCalMarksAction);

    if (mbExpert)
    {
        connect(lpMenu->addAction(tr("Calibration Grid")), &QAction::triggered, this, &tcImageFrame::openGridWindow);
        QAction* lpMarkers = lpMenu->addAction(tr("Show Alignment Markers"));
        lpMarkers->setCheckable(true);
        lpMarkers->setChecked(mbShowAlignment);
        // Unlike the switches above, this one is not written to the settings.
        connect(lpMarkers, &QAction::triggered, this, [this](bool abOn) { mbShowAlignment = abOn; });
    }
    // These actions belong to the overlays. Adding them does not change that, so they and their
    // check marks outlast the menu.
    for (tcImageDecorator* lpDecorator : qAsConst(mvDecorators))
        if (QAction* lpAction = lpDecorator->action())
            lpMenu->addAction(lpAction);
    if (hasImage())
        connect(lpMenu->addAction(tr("Save Frame...")), &QAction::triggered, this, &tcImageFrame::onSaveFrame);
    if (mbExpert)
        lpMenu->addAction(mpEdgeAction);
    return lpMenu;
}

void tcImageFrame::openGridWindow()
{
    // Without a parent the grid becomes a window of its own, and the attribute set below frees it
    // on closing. Each choice of the entry opens another one.
    tcGridProps* lpWindow = new tcGridProps(this, nullptr);
    lpWindow->setAttribute(Qt::WA_DeleteOnClose);
    connect(lpWindow, &tcGridProps::doCameraCalibration, this, &tcImageFrame::doCameraCalibration);
    lpWindow->show();
    lpWindow->raise();
}

void tcImageFrame::contextMenuEvent(QContextMenuEvent* apEvent)
{
    QMenu* lpMenu = buildContextMenu();
    // exec() returns only after the menu has closed and the chosen action has run, so the menu can
    // be deleted afterwards.
    lpMenu->exec(apEvent->globalPos());
    delete lpMenu;
}

void tcImageFrame::onEdgeDetectChosen()
{
    if (!mpEdgeAction->isChecked())
    {
        // mpEdgeSlider is a guarded pointer and turns null with this deletion, so checking the
        // action again builds a new slider.
        delete mpEdgeSlider.data();
        return;
    }
    if (mpEdgeSlider)
        return;
    QSlider* lpSlider = new QSlider(Qt::Vertical, this);
    lpSlider->setWindowFlags(lpSlider->windowFlags() | Qt::WindowStaysOnTopHint);
    lpSlider->resize(20, 220);
    lpSlider->move(width() - lpSlider->width(), (height() - lpSlider->height()) / 2);
    lpSlider->setRange(20, 240);
    lpSlider->setValue(50);
    connect(lpSlider, &QSlider::valueChanged, this, [this](int anValue) { mnEdgeThreshold = anValue; });
    lpSlider->show();
    mpEdgeSlider = lpSlider;
}

void tcImageFrame::onSaveFrame()
{
    QString lcSuggested = QString("%1/frame_%2.png")
                              .arg(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .arg(mnFrameCount);
    // After a first save, the folder and the suffix of that file are suggested again: after
    // /data/a.png, frame 57 is offered as /data/frame_57.png.
    if (!mcLastSavedFile.isEmpty())
    {
        const QFileInfo lcLast(mcLastSavedFile);
        lcSuggested = QString("%1/frame_%2.%3").arg(lcLast.absolutePath()).arg(mnFrameCount).arg(lcLast.suffix());
    }
    const QString lcName = QFileDialog::getSaveFileName(this, tr("Select File to save frame to..."), lcSuggested,
                                                        tr("Raw Image files (*.img);; PNG image file (*.png)"),
                                                        nullptr, QFileDialog::DontUseNativeDialog);
    // The dialog returns an empty name when it is cancelled.
    if (lcName.isEmpty())
        return;
    // Remembered before saving, so the chosen folder is suggested again even when the save fails.
    mcLastSavedFile = lcName;
    if (!mcImage.save(lcName))
        QMessageBox::warning(this, QApplication::applicationDisplayName(), tr("Error trying to save\n%1").arg(lcName),
                             QMessageBox::Ok);
}

// ---------------------------------------------------------------------------------------
// Lens searches

void tcImageFrame::findCircle(QImage acImage, QObject* apParent, QPoint acOffset, int anRadius, float anTolerance)
{
    startLensSearch(acImage, apParent, acOffset, anRadius, anTolerance, nullptr);
}

void tcImageFrame::startLensSearch(const QImage& acImage, QObject* apParent, const QPoint& acOffset, int anRadius,
                                   float anTolerance, const QPointF* apClick)
{
    QUOR_DEBUG(1) << "tcImageFrame::findCircle" << acImage.size() << acOffset << anRadius << anTolerance;
    tcCircleFinder* lpFinder = new tcCircleFinder(acImage, apParent, anRadius, anTolerance);
    lpFinder->setOffset(acOffset);
    if (apClick)
        lpFinder->setClickPoint(*apClick);
    lpFinder->setBlurType(getSettings()->value("camera/blurType", 0).toInt());
    // The pool deletes the finder after its run. The finder must therefore be fully set up before
    // start(), and not touched after it.
    lpFinder->setAutoDelete(true);
    // The search runs on a pool thread. Queued delivery moves the results to the view's own
    // thread, the only one that may change the widget.
    connect(lpFinder, &tcCircleFinder::circleFound, this, &tcImageFrame::on_centerFound, Qt::QueuedConnection);
    connect(lpFinder, &tcCircleFinder::ellipsesFound, this, &tcImageFrame::setEllipses, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(lpFinder);
}

void tcImageFrame::locateCenter()
{
    // The old result is dropped first, so a search that cannot start or finds nothing leaves no
    // outdated circle or ellipses behind.
    mnLensRadius = 0;
    mvEllipses.clear();
    if (mcImage.isNull() || mcImage.height() == 0)
        return;
    const int lnTolerance = getSettings()->value("camera/diamTolerance", 10).toInt();
    // The finder takes a radius in whole pixels, so a target diameter of 127 pixels becomes 63.
    // The zero offset fits because the whole frame is searched.
    findCircle(mcImage, nullptr, QPoint(0, 0), mnTargetDiameterPx / 2, float(lnTolerance));
}

// The lens around the click: the whole frame is searched and only the lens whose outline
// encloses the clicked pixel is reported. (A square of 100 pixels around the click, which
// the finder would search for lens-sized outlines, never holds a whole lens.)
void tcImageFrame::startAltClickSearch()
{
    mnLensRadius = 0;
    mvEllipses.clear();
    if (mcImage.isNull() || mcImage.height() == 0)
        return;
    // The pixel under the mouse as of the last paint, in the coordinates of the full frame, which
    // is also what is handed to the finder.
    const QPointF lcClick(mcMousePixel);
    startLensSearch(mcImage, nullptr, QPoint(0, 0), 50, 100.0f, &lcClick);
}

void tcImageFrame::on_centerFound(QPointF acCenter, int anRadius)
{
    // Centre and radius are kept in frame pixels without zoom. paintTarget applies the zoom, so
    // the circle stays on the lens when the zoom changes.
    mcLensCenter = acCenter;
    mnLensRadius = anRadius;
    update();
    // Radius zero is the finder's answer for no lens. It has been stored and the repaint requested
    // already, so the old circle disappears before this returns to the event loop.
    if (anRadius == 0)
    {
        emit alert(tr("Lens circle not found."));
        return;
    }
    // The centre is a frame pixel; it is mapped to the stage here, once.
    emit lensCenterFound(tnImageGeometry::cameraToStage(acCenter));
}

// ---------------------------------------------------------------------------------------
// Painting

void tcImageFrame::paintEvent(QPaintEvent*)
{
    QPainter lcPainter(this);
    // Has to come first: the image, the mouse position and the overlays all read the scaled size
    // and the origin it sets.
    placeImage();
    paintImage(lcPainter);
    updateMouseWorld();
    // A disabled view still shows its image and decorators, but no marks, no info line and no
    // frame rate update.
    if (isEnabled())
    {
        paintOverlays(lcPainter);
        if (mbShowInfo)
            paintInfo(lcPainter);
        updateFrameRate();
    }
    // The translation used for the overlays has been undone by now, so decorators paint in view
    // coordinates.
    paintDecorators(lcPainter);
    lcPainter.end();
    // Lets setImage accept the next frame. Every paint counts, whatever caused it, because each
    // one draws the current image.
    mbPainted = true;
}

// Draws only the part of the zoomed image that falls into the view, placed exactly where the
// whole zoomed image would be.
void tcImageFrame::paintImage(QPainter& arPainter)
{
    if (!hasImage())
    {
        arPainter.drawText(rect(), Qt::AlignCenter, tr("No Image"));
        return;
    }
    QRectF lcTarget;
    QRect lcSource;
    // Nothing is drawn when the image has been panned completely out of the view.
    if (!tnImageGeometry::visiblePart(mcImage.size(), mcScaledSize, mcImageOrigin, rect(), &lcTarget, &lcSource))
        return;
    // The zoomed visible part is kept between paints: overlays, the mouse and the info line
    // repaint the view far more often than frames arrive, and then it is copied, not scaled
    // again. It is made again for a new frame, zoom, pan or view size.
    const QRect lcPixels = lcTarget.toAlignedRect();
    // cacheKey() tells frames apart without comparing pixels. A change of zoom, pan or view size
    // shows up as a different source or target rectangle.
    if (mcScaledPart.isNull() || mnScaledPartKey != mcImage.cacheKey() || mcScaledPartSource != lcSource
        || mcScaledPartTarget != lcTarget)
        makeScaledPart(lcTarget, lcSource, lcPixels);
    arPainter.drawImage(lcPixels.topLeft(), mcScaledPart);
}

// The zoomed part drawn into a transparent picture of the pixels it touches, moved by whole
// pixels only: the same pixels as drawing it straight into the view, the ones it leaves
// untouched stay transparent and so show the view's background.
void tcImageFrame::makeScaledPart(const QRectF& acTarget, const QRect& acSource, const QRect& acPixels)
{
    // The memory is reused while the size stays the same.
    if (mcScaledPart.size() != acPixels.size())
        mcScaledPart = QImage(acPixels.size(), QImage::Format_ARGB32_Premultiplied);
    // A new picture has undefined contents and a reused one still holds the last drawing, so both
    // have to be cleared.
    mcScaledPart.fill(Qt::transparent);
    // Only the fraction of a pixel remains: a target starting at 10.25 lies in a picture starting
    // at 10, and is drawn at 0.25.
    const QRectF lcTarget = acTarget.translated(-acPixels.topLeft());
    const bool lbReduced = acTarget.width() < acSource.width();
    // Reduced grey frames, the camera's usual ones, look their pixels up where the painter
    // would take them from, instead of the painter's slow path for grey.
    if (lbReduced && mcImage.format() == QImage::Format_Grayscale8)
        mcGreyReducer.draw(mcImage, lcTarget, acSource, &mcScaledPart);
    else
    {
        QPainter lcPainter(&mcScaledPart);
        // Enlarged or at full size, the visible source pixels are turned into the painter's
        // own format first, which it copies and scales much faster than grey; reduced, the
        // source is drawn as it is.
        if (!lbReduced && mcImage.format() != QImage::Format_RGB32)
            lcPainter.drawImage(lcTarget, paintablePart(acSource), QRect(QPoint(0, 0), acSource.size()));
        else
            lcPainter.drawImage(lcTarget, mcImage, acSource);
    }
    // Records what the picture was made from, for the comparison in paintImage.
    mnScaledPartKey = mcImage.cacheKey();
    mcScaledPartSource = acSource;
    mcScaledPartTarget = acTarget;
}

// Returns the source part with its top left corner at (0, 0), in a shared buffer that the next
// call overwrites. For grey frames the buffer grows to the larger of each dimension, so 800x200
// after 400x600 needs 800x600. It can thus be larger than the part, and the caller must read no
// more than the size of acSource.
const QImage& tcImageFrame::paintablePart(const QRect& acSource)
{
    if (mcImage.format() != QImage::Format_Grayscale8)
    {
        mcPaintBuffer = mcImage.copy(acSource).convertToFormat(QImage::Format_RGB32);
        return mcPaintBuffer;
    }
    // Grey frames, the camera's usual ones: one pass into a buffer that is reused while it
    // is large enough, instead of a copy, a conversion and two allocations per paint.
    if (mcPaintBuffer.format() != QImage::Format_RGB32 || mcPaintBuffer.width() < acSource.width() ||
        mcPaintBuffer.height() < acSource.height())
        mcPaintBuffer = QImage(acSource.size().expandedTo(mcPaintBuffer.size()), QImage::Format_RGB32);
    const int w = acSource.width();
    for (int y = 0; y < acSource.height(); ++y)
    {
        // constScanLine() reads without detaching. A detach would copy the frame and change its
        // cacheKey, on which the kept picture in paintImage depends.
        const uchar* lpIn = mcImage.constScanLine(acSource.top() + y) + acSource.left();
        QRgb* lpOut = reinterpret_cast<QRgb*>(mcPaintBuffer.scanLine(y));
        // The multiplication puts the grey value into red, green and blue at once, and the alpha
        // byte is set to opaque: 0x40 becomes 0xff404040.
        for (int x = 0; x < w; ++x)
            lpOut[x] = 0xff000000u | (quint32(lpIn[x]) * 0x010101u);
    }
    return mcPaintBuffer;
}

void tcImageFrame::paintOverlays(QPainter& arPainter)
{
    const QPointF t = tnImageGeometry::stageToCamera(mcTarget) * mnZoomFactor;
    arPainter.save();
    // From here on the overlays are drawn in image pixels times zoom, counted from the image's top
    // left corner. t is the target in these coordinates.
    arPainter.translate(mcImageOrigin);
    if (mbShowROI && mcRoi.isValid())
        paintROI(arPainter);
    if (mbShowXYGrid)
        paintXYGrid(arPainter);
    if (mbShowCamGrid)
        paintCameraGrid(arPainter, t);
    paintTarget(arPainter, t);
    if (mbShowCalMarks)
        paintCalibrationPoints(arPainter);
    if (mbShowAlignment)
        paintAlignmentMarkers(arPainter);
    arPainter.restore();
}

void tcImageFrame::paintROI(QPainter& arPainter)
{
    // The region is kept in stage units and mapped at each paint, so it follows a changed
    // calibration.
    const QRectF r = tnImageGeometry::stageRectToCamera(mcRoi);
    const double z = mnZoomFactor;
    arPainter.setPen(QColor(Qt::yellow));
    arPainter.setBrush(Qt::NoBrush);
    arPainter.drawRect(QRect(int(std::trunc(r.x() * z)), int(std::trunc(r.y() * z)), int(std::trunc(r.width() * z)),
                             int(std::trunc(r.height() * z))));
}

void tcImageFrame::paintXYGrid(QPainter& arPainter)
{
    const double z = mnZoomFactor;
    const QPen lcDashed = gridPen(gcLightGreen, Qt::DashDotLine);
    const QPen lcSolid = gridPen(gcLightGreen, Qt::SolidLine);
    // Each pass draws one line each way at the stage coordinate a; the two through zero are solid.
    // Mapping both end points lets the grid follow a turned or flipped stage mapping.
    for (int a = -24; a < 24; ++a)
    {
        arPainter.setPen(a == 0 ? lcSolid : lcDashed);
        arPainter.drawLine(tnImageGeometry::stageToCamera(QPointF(a, -24)) * z,
                           tnImageGeometry::stageToCamera(QPointF(a, 24)) * z);
        arPainter.drawLine(tnImageGeometry::stageToCamera(QPointF(-24, a)) * z,
                           tnImageGeometry::stageToCamera(QPointF(24, a)) * z);
    }
}

void tcImageFrame::paintCameraGrid(QPainter& arPainter, QPointF t)
{
    const double d = cameraGridSpacing(mnZoomFactor, mnPixelPerMm);
    // A spacing of zero means no grid. The loops below would never end with it.
    if (d <= 0.0)
        return;
    arPainter.setPen(gridPen(Qt::cyan, Qt::DashDotLine));
    const int W = width();
    const int H = height();
    // The lines are laid out from the target in both directions, so one of them always runs
    // through it.
    for (double s = 0; s < W / 2; s += d)
    {
        arPainter.drawLine(QPointF(t.x() + s, 0), QPointF(t.x() + s, H));
        arPainter.drawLine(QPointF(t.x() - s, 0), QPointF(t.x() - s, H));
    }
    for (double s = 0; s < H / 2; s += d)
    {
        arPainter.drawLine(QPointF(0, t.y() + s), QPointF(W, t.y() + s));
        arPainter.drawLine(QPointF(0, t.y() - s), QPointF(W, t.y() - s));
    }
}

void tcImageFrame::paintTarget(QPainter& arPainter, QPointF t)
{
    const double z = mnZoomFactor;
    arPainter.setPen(QColor(Qt::red));
    arPainter.setBrush(Qt::NoBrush);
    arPainter.drawLine(t - QPointF(gnCrossHalf, 0), t + QPointF(gnCrossHalf, 0));
    arPainter.drawLine(t - QPointF(0, gnCrossHalf), t + QPointF(0, gnCrossHalf));
    if (mnLensRadius != 0)
    {
        // Centre and radius are both scaled, so the circle grows with the image, while the yellow
        // centre mark keeps its radius of 2 view pixels.
        arPainter.drawEllipse(mcLensCenter * z, mnLensRadius * z, mnLensRadius * z);
        arPainter.setPen(QColor(Qt::yellow));
        arPainter.drawEllipse(mcLensCenter * z, 2.0, 2.0);
    }
    if (!mvEllipses.isEmpty())
        paintEllipses(arPainter);
    if (mbShowPosition2)
    {
        const QPointF m = tnImageGeometry::stageToCamera(mcPosition2) * z;
        arPainter.setPen(QColor(Qt::blue));
        arPainter.drawLine(m - QPointF(gnCrossHalf, 0), m + QPointF(gnCrossHalf, 0));
        arPainter.drawLine(m - QPointF(0, gnCrossHalf), m + QPointF(0, gnCrossHalf));
    }
    if (mbShowTicks)
        paintTicks(arPainter, t);
}

void tcImageFrame::paintEllipses(QPainter& arPainter)
{
    const double z = mnZoomFactor;
    QPen lcPen(QColor(Qt::red));
    arPainter.setPen(lcPen);
    const int lnLineStep = QFontInfo(arPainter.font()).pixelSize() + 2;
    for (const tcRotatedRect& e : qAsConst(mvEllipses))
    {
        // Under a flipped calibration the mapped corners may come back swapped.
        const QRectF r = tnImageGeometry::worldToPixel(e.rect).normalized();
        // The mapped rectangle is in image pixels, so both its corner and its size need the zoom.
        const QRectF s(r.topLeft() * z, r.size() * z);
        const QPointF c = s.center();
        arPainter.drawEllipse(s);
        // setAngle() turns a line about its start point, counter-clockwise and without changing
        // its length. An outline 200 pixels wide gets a first axis of 50 pixels and a second one
        // of 40, at a right angle to it.
        QLineF lcAxis(c, c + QPointF(s.width() / 4.0, 0));
        lcAxis.setAngle(e.angle);
        arPainter.drawLine(lcAxis);
        lcPen.setStyle(Qt::DotLine);
        arPainter.setPen(lcPen);
        QLineF lcSecond(c, c + QPointF(s.width() / 4.0 * 0.8, 0));
        lcSecond.setAngle(e.angle + 90.0);
        arPainter.drawLine(lcSecond);
        const QPointF lcLabel(c.x() + width() / 16, c.y() - s.height() * 0.25);
        arPainter.drawLine(c, lcLabel);
        // The label gives the centre and the radius in world units, taken from the ellipse before
        // it was mapped to pixels.
        const QPointF lcCentre = e.rect.center();
        arPainter.drawText(lcLabel, QString("%1,%2").arg(lcCentre.x(), 0, 'g', 6).arg(lcCentre.y(), 0, 'g', 6));
        arPainter.drawText(lcLabel + QPointF(0, lnLineStep), QString("Radius=%1").arg(e.rect.width() / 2.0));
    }
}

void tcImageFrame::paintTicks(QPainter& arPainter, QPointF t)
{
    const double lnStep = mnZoomFactor * mnPixelPerMm;
    // Steps below one pixel would draw a solid area tick by tick.
    if (!std::isfinite(lnStep) || lnStep < 1.0)
        return;
    // Not multiplied by the zoom, so the ticks keep their length on screen while their spacing of
    // one millimetre changes.
    const double L = mnTickLength;
    arPainter.setPen(QColor(Qt::red));
    for (double s = 0; s < width() - t.x(); s += lnStep)
    {
        arPainter.drawLine(QPointF(t.x() + s, t.y() - L), QPointF(t.x() + s, t.y() + L));
        arPainter.drawLine(QPointF(t.x() - s, t.y() - L), QPointF(t.x() - s, t.y() + L));
    }
    for (double s = 0; s < height() - t.y(); s += lnStep)
    {
        arPainter.drawLine(QPointF(t.x() - L, t.y() + s), QPointF(t.x() + L, t.y() + s));
        arPainter.drawLine(QPointF(t.x() - L, t.y() - s), QPointF(t.x() + L, t.y() - s));
    }
}

void tcImageFrame::paintCalibrationPoints(QPainter& arPainter)
{
    const QVector<QPointF> lvPixels = tnImageGeometry::calibrationPixels();
    arPainter.setPen(QColor(Qt::yellow));
    arPainter.setBrush(Qt::NoBrush);
    QPointF lcPrevious;
    for (int i = 0; i < lvPixels.size(); ++i)
    {
        const QPointF p = lvPixels[i] * mnZoomFactor;
        arPainter.drawEllipse(p, 3.0, 3.0);
        // The points are joined in the order of the calibration list and numbered from 1; the
        // first has no predecessor to join.
        if (i > 0)
            arPainter.drawLine(lcPrevious, p);
        arPainter.drawText(QPoint(int(std::trunc(p.x() - 12)), int(std::trunc(p.y() - 12))), QString::number(i + 1));
        lcPrevious = p;
    }
}

void tcImageFrame::paintAlignmentMarkers(QPainter& arPainter)
{
    // Half of the scaled image, not of the view, so the markers stay on the image centre when it
    // is panned or zoomed.
    const int w = mcScaledSize.width();
    const int h = mcScaledSize.height();
    arPainter.setPen(QColor(Qt::green));
    arPainter.drawLine(0, h / 2, w, h / 2);
    arPainter.drawLine(w / 2, 0, w / 2, h);
}

void tcImageFrame::paintInfo(QPainter& arPainter)
{
    QString lcPixelValue;
    // Reading a pixel outside the image is not allowed, so the value stays blank when the mouse is
    // beside it. For colour pixels value() is the largest of the three components: (10, 200, 30)
    // shows 200.
    if (hasImage() && mcImage.rect().contains(mcMousePixel))
        lcPixelValue = QString::number(QColor(mcImage.pixel(mcMousePixel)).value());
    const QString lcSize = QString("%1x%2").arg(mcImage.width()).arg(mcImage.height());
    // Each arg() call fills the lowest number still open, so the values have to follow in the
    // order of the numbers 1 to 8, not in their order within the text. Translations can then place
    // them freely.
    const QString lcTextA = tr("Frame %8 %1 FPS [%6]- Target: %2 @ %3,%4 mm [%5x] %7")
                                .arg(mnFrameRate, 0, 'f', 2)
                                .arg(mnTargetDiameter, 0, 'f', 2)
                                .arg(mcTarget.x(), 0, 'f', 2)
                                .arg(mcTarget.y(), 0, 'f', 2)
                                .arg(mnZoomFactor, 0, 'f', 2)
                                .arg(lcSize)
                                .arg(lcPixelValue)
                                .arg(mnFrameCount);
    const int W = width();
    const int H = height();
    const QRect lcBound = arPainter.fontMetrics().boundingRect(lcTextA);
    // An alpha of 102 out of 255 is 40 percent black, so the image still shows through behind the
    // text.
    const QBrush lcShade(QColor(0, 0, 0, 102));
    arPainter.setBrush(lcShade);
    arPainter.fillRect(QRect(0, H - lcBound.height(), W, lcBound.height()), lcShade);
    arPainter.setPen(gcLightYellow);
    arPainter.drawText(0, H - 2, lcTextA);
    const QString lcTextB = tr("%1,%2 [%3,%4]")
                                .arg(mcMousePixel.x())
                                .arg(mcMousePixel.y())
                                .arg(mcMouseWorld.x(), 0, 'f', 5)
                                .arg(mcMouseWorld.y(), 0, 'f', 5);
    arPainter.drawText(W - arPainter.fontMetrics().horizontalAdvance(lcTextB) - 2, H - 2, lcTextB);
}

void tcImageFrame::paintDecorators(QPainter& arPainter)
{
    // A decorator may remove itself while painting: walk a copy.
    const QVector<tcImageDecorator*> lvDecorators = mvDecorators;
    for (tcImageDecorator* lpDecorator : lvDecorators)
    {
        QAction* lpAction = lpDecorator->action();
        // An overlay with an action is drawn only while that action is checked; one without an
        // action is always drawn.
        if (lpAction && !lpAction->isChecked())
            continue;
        // Saving and restoring keeps one overlay's pen, brush or transformation from reaching the
        // next.
        arPainter.save();
        lpDecorator->paint(&arPainter);
        arPainter.restore();
    }
}

void tcImageFrame::updateFrameRate()
{
    const qint64 lnNow = QDateTime::currentMSecsSinceEpoch();
    // Two paints within the same millisecond, or a clock set back, would give a division by zero
    // or a negative rate, so they are left out.
    if (lnNow > mnLastPaintMs)
    {
        const float r = 1000.0f / float(lnNow - mnLastPaintMs);
        // A rate of zero means none has been measured yet, so the first value is taken as it is.
        // Later ones are smoothed: after 20, a gap of 100 ms gives r = 10 and 0.9 * 20 + 0.1 * 10
        // = 19.
        mnFrameRate = mnFrameRate == 0.0f ? r : 0.9f * mnFrameRate + 0.1f * r;
    }
    mnLastPaintMs = lnNow;
}
