#ifndef CAMERATESTSUPPORT_H
#define CAMERATESTSUPPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "tcCamInterface.h"
#include "tcCameraData.h"
#include "testWait.h"
#include "tnThreadSanitizer.h"

namespace tnCameraTest
{
// Takes every queued frame.
inline QList<QImage> takeAll(tcCamInterface* apCam)
{
    QList<QImage> lvFrames;
    for (QImage lcImage = apCam->takeImage(); !lcImage.isNull(); lcImage = apCam->takeImage())
        lvFrames.append(lcImage);
    return lvFrames;
}

// Waits until the camera's acquisition thread has handled everything queued for it before
// this call: a let-go worker's frame wait in progress has ended, and nothing of the thread
// still uses the camera layer. Then delivers what it sent to this thread.
inline bool flushAcquisitionThread(tcCamInterface* apCam)
{
    auto* lpThread = apCam->findChild<QThread*>(QStringLiteral("CameraAcquisition"));
    if (!lpThread || !lpThread->isRunning())
    {
        QCoreApplication::sendPostedEvents();
        return true;
    }
    auto pDone = std::make_shared<std::atomic<bool>>(false);
    auto* lpProbe = new QObject;
    lpProbe->moveToThread(lpThread);
    QMetaObject::invokeMethod(lpProbe, tnThreadSanitizer::handOver([pDone, lpProbe] {
        *pDone = true;
        lpProbe->deleteLater();
    }), Qt::QueuedConnection);
    const bool lbDone = waitUntil([pDone] { return pDone->load(); });
    // and what the thread sent to this one before (frame announcements) has been delivered
    QCoreApplication::sendPostedEvents();
    return lbDone;
}

// Collects the messages of every thread while it lives; they still reach the previous handler.
class tcMessageLog
{
public:
    tcMessageLog()
    {
        std::lock_guard<std::mutex> lcLock(smcMutex);
        spInstance = this;
        mpPrevious = qInstallMessageHandler(&tcMessageLog::handler);
    }

    ~tcMessageLog()
    {
        std::lock_guard<std::mutex> lcLock(smcMutex);
        qInstallMessageHandler(mpPrevious);
        spInstance = nullptr;
    }

    // How many messages collected so far contain the text.
    int count(const QString& arText)
    {
        std::lock_guard<std::mutex> lcLock(smcMutex);
        int lnCount = 0;
        for (const QString& lcMessage : mvMessages)
            lnCount += lcMessage.contains(arText) ? 1 : 0;
        return lnCount;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lcLock(smcMutex);
        mvMessages.clear();
    }

private:
    static void handler(QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMessage)
    {
        QtMessageHandler lpPrevious = nullptr;
        {
            std::lock_guard<std::mutex> lcLock(smcMutex);
            if (!spInstance)
                return;
            spInstance->mvMessages.append(arMessage);
            lpPrevious = spInstance->mpPrevious;
        }
        if (lpPrevious)
            lpPrevious(aeType, arContext, arMessage);
    }

    static inline std::mutex smcMutex;   // the sanitizer follows it (Qt's own mutex it cannot)
    static inline tcMessageLog* spInstance = nullptr;
    QtMessageHandler mpPrevious = nullptr;
    QStringList mvMessages;
};
} // namespace tnCameraTest

#endif // CAMERATESTSUPPORT_H
