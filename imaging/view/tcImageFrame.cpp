#include "tcImageFrame.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>

#include "tcImageDecorator.h"

tcImageFrame::tcImageFrame(QWidget* apParent) : QWidget(apParent), tcDebugSource("ImgFrame")
{
    // Once a frame has been painted the view says so again, so the camera sends the next.
    mnReadyTimer = startTimer(100);
}

tcImageFrame::~tcImageFrame() = default;

void tcImageFrame::addDecorator(tcImageDecorator* apDecorator)
{
    if (!apDecorator || mvDecorators.contains(apDecorator))
        return;
    mvDecorators.append(apDecorator);
    // Also an overlay made for another view leaves this list when it is destroyed.
    connect(apDecorator, &QObject::destroyed, this, [this, apDecorator] { mvDecorators.removeAll(apDecorator); });
    if (QAction* lpAction = apDecorator->action())
        connect(lpAction, &QAction::triggered, this, QOverload<>::of(&QWidget::update));
}

void tcImageFrame::removeDecorator(tcImageDecorator* apDecorator)
{
    mvDecorators.removeAll(apDecorator);
}

bool tcImageFrame::setImage(QImage acImage, QString acLabel)
{
    if (!mbPainted)
        return false;
    mcImage = acImage;
    if (!acLabel.isEmpty() && mpLabel)
        mpLabel->setText(acLabel);
    mbPainted = false;
    mbReadySent = false;
    update();
    emit newImage(mcImage.copy());
    emit ready();
    return true;
}

void tcImageFrame::timerEvent(QTimerEvent* apEvent)
{
    if (apEvent->timerId() != mnReadyTimer) {
        QWidget::timerEvent(apEvent);
        return;
    }
    if (mbPainted && !mbReadySent) {
        mbReadySent = true;
        emit ready();
    }
}

void tcImageFrame::locateCenter()
{
    QUOR_DEBUG(1) << "tcImageFrame::locateCenter";
    emit sig_locateCenter();
}

void tcImageFrame::setXYPosition(QPointF acPos)
{
    mcXYPosition = acPos;
    update();
}

void tcImageFrame::setPixelPerMm(double anPixelPerMm)
{
    mnPixelPerMm = anPixelPerMm <= 0.1 ? 0.1 : anPixelPerMm;
    update();
}

void tcImageFrame::readCalibrationSettings(tpSettings apSettings)
{
    if (!apSettings)
        return;
    mcCalibrationPixels = QSize(apSettings->value("hPixel", 1024).toInt(), apSettings->value("vPixel", 1024).toInt());
    mcHome = QPointF(apSettings->value("x1", 12.0).toDouble(), apSettings->value("x2", 12.0).toDouble());
}

void tcImageFrame::setAxisDirections(double anHorizontal, double anVertical)
{
    mcAxisDirections = QPointF(anHorizontal, anVertical);
}

void tcImageFrame::clearCircles()
{
    mnLensCircleRadius = 0.0;
    mnFoundCircleRadius = 0.0;
    update();
}

void tcImageFrame::paintEvent(QPaintEvent*)
{
    QPainter lcPainter(this);
    if (!mcImage.isNull())
        lcPainter.drawImage(rect(), mcImage);
    mbPainted = true;
    for (tcImageDecorator* lpDecorator : mvDecorators)
    {
        QAction* lpAction = lpDecorator->action();
        if (lpAction && !lpAction->isChecked())
            continue;
        lcPainter.save();
        lpDecorator->paint(&lcPainter);
        lcPainter.restore();
    }
}
