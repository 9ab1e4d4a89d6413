#ifndef TEMPTESTSUPPORT_H
#define TEMPTESTSUPPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

// Runs the event loop until the condition holds or the time-out passes.
inline bool waitUntil(const std::function<bool()>& arCondition, int anTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!arCondition()) {
        if (timer.elapsed() > anTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for the given time.
inline void spinFor(int anMs)
{
    waitUntil([] { return false; }, anMs);
}

#endif // TEMPTESTSUPPORT_H
