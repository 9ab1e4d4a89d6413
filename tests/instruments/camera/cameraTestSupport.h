#ifndef CAMERATESTSUPPORT_H
#define CAMERATESTSUPPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <functional>

#include "tcCamInterface.h"
#include "tcCameraData.h"

namespace tnCameraTest
{
// Runs the event loop until the condition holds or the time is up; true when it held.
inline bool waitFor(const std::function<bool()>& acCondition, int anTimeoutMs = 10000)
{
    QElapsedTimer lcTimer;
    lcTimer.start();
    while (!acCondition())
    {
        if (lcTimer.elapsed() > anTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for a while (used only to show that something does NOT happen).
inline void spin(int anMs)
{
    waitFor([] { return false; }, anMs);
}

// Takes every queued frame.
inline QList<QImage> takeAll(tcCamInterface* apCam)
{
    QList<QImage> lvFrames;
    for (QImage lcImage = apCam->takeImage(); !lcImage.isNull(); lcImage = apCam->takeImage())
        lvFrames.append(lcImage);
    return lvFrames;
}
} // namespace tnCameraTest

#endif // CAMERATESTSUPPORT_H
