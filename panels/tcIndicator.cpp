/*
 * Paints a device's state as layers over an icon and animates it with a single timer. setStatus()
 * and the other setters store flags and request a repaint; paintEvent() reads the flags and draws
 * icon, text, dot, exclamation mark and cross in that order. The timer moves the dot while the
 * status is connecting and otherwise toggles the visible phase, which makes the icon blink.
 * Status, enabled look and warning are separate flags, so a later setter can change the look
 * without changing the status.
 */
#include "tcIndicator.h"

#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimerEvent>

#include "tnPicture.h"

namespace
{
    const int cnBlinkMs = 500;
    const int cnExclaimHeight = 16;
    const int cnExclaimWidth = 6;

    // The exclamation mark: the program's picture when it is built in, else drawn here.
    QPixmap exclaimPicture()
    {
        const QString lcPath = QStringLiteral(":/Resources/exclaim.png");
        if (QFile::exists(lcPath))
        {
            const QPixmap lcPicture = tnPicture::pixmap(lcPath);
            // A file that exists but cannot be decoded gives a null pixmap; the drawn mark below
            // then takes its place.
            if (!lcPicture.isNull())
                return lcPicture.scaledToHeight(cnExclaimHeight, Qt::SmoothTransformation);
        }
        QPixmap lcDrawn(cnExclaimWidth, cnExclaimHeight);
        lcDrawn.fill(Qt::transparent);
        QPainter lcPainter(&lcDrawn);
        lcPainter.setPen(Qt::NoPen);
        lcPainter.setBrush(Qt::red);
        // The bar fills rows 1 to 10 and the dot rows 12 to 14 of the 16, with a transparent
        // margin of one pixel around them.
        lcPainter.drawRect(1, 1, 4, 10);
        lcPainter.drawRect(1, 12, 4, 3);
        return lcDrawn;
    }
}

tcIndicator::tcIndicator(const QString& arPicture, const QSize& arMaxSize, QWidget* apParent)
    : QLabel(apParent)
    , mcExclaim(exclaimPicture())
    , meStatus(eDisconnected)
    , mbEnabledLook(true)
    , mbWarning(false)
    , mbVisiblePhase(true)
    , mnTimerId(0)
    , mbDotPhase(false)
{
    registerMetaType();
    if (!arPicture.isEmpty())
        setPixmap(tnPicture::pixmap(arPicture));
    setScaledContents(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A default QSize is invalid (-1 by -1) and selects 24 by 24; scaled contents fit the icon to
    // whatever size results.
    setMaximumSize(arMaxSize.isValid() ? arMaxSize : QSize(24, 24));
}

tcIndicator::~tcIndicator()
{
    stopTimer();
}

void tcIndicator::registerMetaType()
{
    tcDeviceStatus::registerMetaType();
}

void tcIndicator::setStatus(tcIndicator::teStatus aeStatus, QString arText)
{
    qDebug() << "tcIndicator::setStatus" << static_cast<int>(aeStatus) << arText;
    // Compared before meStatus is overwritten. Repeating a status leaves the timer alone, so
    // blinking started by setBlinking() goes on.
    const bool lbChanged = aeStatus != meStatus;
    mbEnabledLook = aeStatus != eDisabled;
    mbWarning = aeStatus == eAlarm || aeStatus == eError;
    meStatus = aeStatus;
    // An empty text keeps the previous tool tip.
    if (!arText.isEmpty())
        setToolTip(arText);
    if (lbChanged)
    {
        // A blink may have stopped in its hidden phase; without this the icon would stay blank.
        mbVisiblePhase = true;
        if (aeStatus == eConnecting)
            startTimerIfIdle();
        else
            stopTimer();
    }
    update();
}

void tcIndicator::setDeviceEnabled(bool abEnabled)
{
    mbEnabledLook = abEnabled;
    update();
}

void tcIndicator::setWarning(bool abWarning)
{
    if (abWarning == mbWarning)
        return;
    mbWarning = abWarning;
    // The tool tip explained the warning, so it goes with it.
    if (!abWarning)
        setToolTip(QString());
    update();
}

void tcIndicator::setBlinking(bool abBlink)
{
    if (abBlink)
    {
        startTimerIfIdle();
        return;
    }
    stopTimer();
    mbVisiblePhase = true;
    update();
}

void tcIndicator::setActions(const QList<QAction*>& arActions)
{
    // These are bare pointers: the actions have to stay alive until another list replaces them or
    // the indicator is gone.
    mvActions = arActions;
}

// Hides QLabel::setText(), which would replace the pixmap; this text is painted over the icon
// instead.
void tcIndicator::setText(const QString& arText)
{
    mcText = arText;
    update();
}

void tcIndicator::startTimerIfIdle()
{
    // Id 0 means no timer. The test keeps a second request from starting another timer and losing
    // the id of the first.
    if (mnTimerId == 0)
        mnTimerId = startTimer(cnBlinkMs);
}

void tcIndicator::stopTimer()
{
    if (mnTimerId != 0)
    {
        killTimer(mnTimerId);
        mnTimerId = 0;
    }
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

void tcIndicator::mouseDoubleClickEvent(QMouseEvent* apEvent)
{
    // The operator acknowledges the alarm.
    if (mbWarning)
    {
        mbWarning = false;
        setToolTip(QString());
        update();
    }
    QLabel::mouseDoubleClickEvent(apEvent);
}

void tcIndicator::contextMenuEvent(QContextMenuEvent* apEvent)
{
    if (mvActions.isEmpty())
        return;
    apEvent->accept();
    QMenu* lpMenu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself on closing. The actions are not
    // owned by it and survive.
    lpMenu->setAttribute(Qt::WA_DeleteOnClose);
    lpMenu->addActions(mvActions);
    lpMenu->popup(apEvent->globalPos());
}

void tcIndicator::paintIcon(QPaintEvent* apEvent)
{
    const QPixmap lcIcon = pixmap(Qt::ReturnByValue);
    // QLabel greys the icon itself when the widget is disabled, and a null pixmap leaves nothing
    // to grey. Only an enabled widget with the disabled look needs the drawing below.
    if (mbEnabledLook || !isEnabled() || lcIcon.isNull())
    {
        QLabel::paintEvent(apEvent);
        return;
    }
    // Greyed as a disabled label draws it, while the widget itself stays enabled.
    QStyleOption lcOption;
    lcOption.initFrom(this);
    const QPixmap lcGrey = style()->generatedIconPixmap(QIcon::Disabled, lcIcon, &lcOption);
    QPainter lcPainter(this);
    lcPainter.drawPixmap(contentsRect(), lcGrey);
}

void tcIndicator::paintEvent(QPaintEvent* apEvent)
{
    // The hidden phase covers the whole widget, so text, dot and warning mark blink along with the
    // icon.
    if (!mbVisiblePhase)
    {
        QPainter lcPainter(this);
        lcPainter.fillRect(rect(), palette().window());
        return;
    }
    paintIcon(apEvent);
    // Opened after paintIcon() has returned, because that may use its own painter and a widget
    // takes one active painter at a time.
    QPainter lcPainter(this);
    const int lnW = width();
    const int lnH = height();
    if (!mcText.isEmpty())
    {
        QFont lcFont = lcPainter.font();
        lcFont.setPointSize(8);
        lcFont.setBold(true);
        lcPainter.setFont(lcFont);
        lcPainter.setPen(Qt::darkGreen);
        lcPainter.drawText(1, lnH - 1, mcText);
    }
    if (meStatus == eConnecting)
    {
        lcPainter.setPen(QColor("orange"));
        lcPainter.setBrush(QColor("orange"));
        // The dot alternates between one third and two thirds of the width: at 24 pixels, x is 6
        // or 14.
        const int lnX = mbDotPhase ? (lnW / 3) * 2 - 2 : (lnW / 3) - 2;
        lcPainter.drawEllipse(QRect(lnX, lnH - 5, 5, 5));
    }
    if (mbWarning)
        lcPainter.drawPixmap(QRect(lnW - cnExclaimWidth, lnH - cnExclaimHeight, cnExclaimWidth, cnExclaimHeight), mcExclaim);
    // Drawn last so that the cross lies over everything else.
    if (!mbEnabledLook)
    {
        lcPainter.setPen(QPen(Qt::black, 2));
        lcPainter.drawLine(1, 1, lnW - 1, lnH - 1);
        lcPainter.drawLine(1, lnH - 1, lnW - 1, 1);
    }
}
