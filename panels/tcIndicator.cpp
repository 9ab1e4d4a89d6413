#include "tcIndicator.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>

namespace
{
    const int cnBlinkMs = 500;
}

tcIndicator::tcIndicator(const QString& arPicture, const QSize& arMaxSize, QWidget* apParent)
    : QLabel(apParent)
    , meStatus(eDisconnected)
    , mbEnabledLook(true)
    , mbWarning(false)
    , mbVisiblePhase(true)
    , mnTimerId(0)
    , mbDotPhase(false)
{
    registerMetaType();
    if (!arPicture.isEmpty())
        setPixmap(QPixmap(arPicture));
    setScaledContents(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(arMaxSize.isValid() ? arMaxSize : QSize(24, 24));
}

tcIndicator::~tcIndicator()
{
    if (mnTimerId != 0)
        killTimer(mnTimerId);
}

void tcIndicator::registerMetaType()
{
    tcDeviceStatus::registerMetaType();
}

void tcIndicator::setStatus(tcIndicator::teStatus aeStatus, QString arText)
{
    qDebug() << "tcIndicator::setStatus" << static_cast<int>(aeStatus) << arText;
    const bool lbChanged = aeStatus != meStatus;
    mbEnabledLook = aeStatus != eDisabled;
    mbWarning = aeStatus == eAlarm || aeStatus == eError;
    meStatus = aeStatus;
    if (!arText.isEmpty())
        setToolTip(arText);
    if (lbChanged)
        setBlinking(aeStatus == eConnecting);
    update();
}

void tcIndicator::setBlinking(bool abBlink)
{
    if (abBlink)
    {
        if (mnTimerId == 0)
            mnTimerId = startTimer(cnBlinkMs);
        return;
    }
    if (mnTimerId != 0)
    {
        killTimer(mnTimerId);
        mnTimerId = 0;
    }
    mbVisiblePhase = true;
    update();
}

void tcIndicator::timerEvent(QTimerEvent* apEvent)
{
    if (apEvent->timerId() != mnTimerId)
    {
        QLabel::timerEvent(apEvent);
        return;
    }
    if (meStatus == eConnecting)
        mbDotPhase = !mbDotPhase;
    else
        mbVisiblePhase = !mbVisiblePhase;
    update();
}

void tcIndicator::paintEvent(QPaintEvent* apEvent)
{
    QPainter lcPainter(this);
    if (!mbVisiblePhase)
    {
        lcPainter.fillRect(rect(), palette().window());
        return;
    }
    lcPainter.end();
    QLabel::paintEvent(apEvent);
    lcPainter.begin(this);
    const int lnW = width();
    const int lnH = height();
    if (meStatus == eConnecting)
    {
        lcPainter.setPen(QColor("orange"));
        lcPainter.setBrush(QColor("orange"));
        const int lnX = mbDotPhase ? (lnW / 3) * 2 - 2 : (lnW / 3) - 2;
        lcPainter.drawEllipse(QRect(lnX, lnH - 5, 5, 5));
    }
    if (mbWarning)
    {
        lcPainter.setPen(QPen(Qt::red, 2));
        lcPainter.drawLine(lnW - 3, lnH - 16, lnW - 3, lnH - 6);
        lcPainter.drawPoint(lnW - 3, lnH - 2);
    }
    if (!mbEnabledLook)
    {
        lcPainter.setPen(QPen(Qt::black, 2));
        lcPainter.drawLine(1, 1, lnW - 1, lnH - 1);
        lcPainter.drawLine(1, lnH - 1, lnW - 1, 1);
    }
}
