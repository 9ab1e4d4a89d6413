/*
 * Keeps a lighting controller connected from one repeating timer: while connected, a tick polls
 * the brightness and checks how long the controller has been silent; while disconnected but
 * enabled, it calls open() again. A tick is skipped while exchanges are pending. Derived classes
 * supply the connection and the exchanges, call markMessage() when data arrives, and set the tick
 * length through startTimer() and restartTimerAfterClose().
 */
#include "tcLightingIface.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#if __has_include("tcLightingWidget.h")
#include "tcLightingWidget.h"
#define QUOR_HAVE_LIGHTING_WIDGET 1
#endif

namespace
{
qint64 monotonicMs()
{
    // Started on the first call and shared by all instances, so their times have one origin.
    static QElapsedTimer scTimer = [] {
        QElapsedTimer lcTimer;
        lcTimer.start();
        return lcTimer;
    }();
    return scTimer.elapsed();
}
} // namespace

tcLightingIface::tcLightingIface(QObject* apParent)
    : tcQuorDevice("LightingController", apParent)
    , mpTimer(new QTimer())
    , mcClock(monotonicMs)
{
    connect(mpTimer, &QTimer::timeout, this, &tcLightingIface::slot_timer_timeout);
}

tcLightingIface::~tcLightingIface()
{
    mpTimer->stop();
    // Created without a parent, so it has to be deleted here.
    delete mpTimer;
}

QWidget* tcLightingIface::createControlsWidget(QWidget* /*apParent*/)
{
    // The lighting has no controls window of its own.
    QMessageBox* lpBox = new QMessageBox();
    lpBox->setText(tr("No Controls"));
    return lpBox;
}

tcSettingsWidget* tcLightingIface::createSettingsWidget(bool abEditable, QWidget* apParent)
{
#ifdef QUOR_HAVE_LIGHTING_WIDGET
    return new tcLightingWidget(this, abEditable, apParent);
#else
    Q_UNUSED(abEditable);
    Q_UNUSED(apParent);
    return nullptr;
#endif
}

QString tcLightingIface::statusText()
{
    return tr("Lighting Controller Status");
}

void tcLightingIface::slot_lightingCtrlBrightness_set(int nBrightness)
{
    qDebug() << "Set Brightness: " << nBrightness;
    writeBrightness(nBrightness);
}

int tcLightingIface::clampBrightness(int anBrightness)
{
    return qBound(cnBrightnessMin, anBrightness, cnBrightnessMax);
}

int tcLightingIface::steppedBrightness(int anBrightness, int anStep, bool abUp)
{
    if (abUp)
        return qMin(anBrightness + anStep, int(cnBrightnessMax));
    // Compared before subtracting: 3 with step 4 gives 0, and so does the unknown value -1.
    // Upwards, 998 with step 4 gives 1000.
    return anBrightness > anStep ? anBrightness - anStep : int(cnBrightnessMin);
}

void tcLightingIface::stepBrightness(bool abUp)
{
    const int lnBrightness = steppedBrightness(mnBrightness, mnBrightnessStep, abUp);
    qDebug() << "Set Brightness: " << lnBrightness;
    writeBrightness(lnBrightness);
}

QString tcLightingIface::brightnessStatus() const
{
    if (mbConnected)
        return tr("Brightness: %1%").arg(mnBrightness / 10.0);
    return tr("Lighting Controller %1 not connected!").arg(controllerName());
}

void tcLightingIface::setIntervals(int anPollMs, int anSilenceLimitMs)
{
    // An interval of 0 would fire on every pass of the event loop. A running timer keeps its old
    // interval until it is next started.
    mnPollPeriodMs = qMax(1, anPollMs);
    mnSilenceLimitMs = qMax(1, anSilenceLimitMs);
}

void tcLightingIface::setClock(tfClock acClock)
{
    // Calling an empty std::function would throw, so an empty clock selects the built-in one.
    mcClock = acClock ? std::move(acClock) : tfClock(monotonicMs);
}

qint64 tcLightingIface::now() const
{
    return mcClock();
}

void tcLightingIface::startTimer(int anIntervalMs)
{
    mpTimer->start(anIntervalMs);
}

void tcLightingIface::restartTimerAfterClose()
{
    if (isEnabled())
        mpTimer->start(mnSilenceLimitMs);
}

void tcLightingIface::pollConnected()
{
    readBrightness();
    // The poll may have ended the connection (a vanished port).
    if (mbConnected)
        checkSilence();
}

void tcLightingIface::checkSilence()
{
    const qint64 lnElapsed = now() - mnLastMessageMs;
    // Silence of exactly the limit is still accepted: with 5000 ms, 5000 passes and 5001 closes.
    if (!isEnabled() || lnElapsed <= mnSilenceLimitMs)
        return;
    const QString lrMsg = tr("Have not received message from %1 in %2 sec").arg(name()).arg(lnElapsed / 1000.0);
    emit status(tcDeviceStatus::eError, lrMsg);
    emit error(lrMsg);
    close();
}

void tcLightingIface::slot_timer_timeout()
{
    // The last period's exchanges are still under way (at most their reply time-outs).
    if (exchangesPending())
        return;
    if (mbConnected) {
        pollConnected();
    } else if (isEnabled()) {
        open();
    }
}
