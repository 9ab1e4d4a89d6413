/*
 * Advances Qt's animations from a 16 ms timer that ticks only between start() and stop(), both of
 * which also pass to the base class to keep its running state.
 */
#include "tcTestAnimationDriver.h"

#include <QTimerEvent>

namespace
{
constexpr int cnStepMs = 16;
}

tcTestAnimationDriver::tcTestAnimationDriver(QObject* apParent)
    : QAnimationDriver(apParent)
{
}

void tcTestAnimationDriver::start()
{
    mcTimer.start(cnStepMs, Qt::PreciseTimer, this);
    QAnimationDriver::start();
}

void tcTestAnimationDriver::stop()
{
    mcTimer.stop();
    QAnimationDriver::stop();
}

void tcTestAnimationDriver::timerEvent(QTimerEvent* apEvent)
{
    if (apEvent->timerId() == mcTimer.timerId())
        advance();
    else
        QAnimationDriver::timerEvent(apEvent);
}
