#ifndef CAMERATESTSUPPORT_H
#define CAMERATESTSUPPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <functional>

#include "tcCamInterface.h"
#include "tcCameraData.h"
#include "testWait.h"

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

// Collects the messages of every thread while it lives; they still reach the previous handler.
class tcMessageLog
{
public:
    tcMessageLog()
    {
        QMutexLocker lcLock(&smcMutex);
        spInstance = this;
        mpPrevious = qInstallMessageHandler(&tcMessageLog::handler);
    }

    ~tcMessageLog()
    {
        QMutexLocker lcLock(&smcMutex);
        qInstallMessageHandler(mpPrevious);
        spInstance = nullptr;
    }

    // How many messages collected so far contain the text.
    int count(const QString& arText)
    {
        QMutexLocker lcLock(&smcMutex);
        int lnCount = 0;
        for (const QString& lcMessage : mvMessages)
            lnCount += lcMessage.contains(arText) ? 1 : 0;
        return lnCount;
    }

    void clear()
    {
        QMutexLocker lcLock(&smcMutex);
        mvMessages.clear();
    }

private:
    static void handler(QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMessage)
    {
        QtMessageHandler lpPrevious = nullptr;
        {
            QMutexLocker lcLock(&smcMutex);
            if (!spInstance)
                return;
            spInstance->mvMessages.append(arMessage);
            lpPrevious = spInstance->mpPrevious;
        }
        if (lpPrevious)
            lpPrevious(aeType, arContext, arMessage);
    }

    static inline QMutex smcMutex;
    static inline tcMessageLog* spInstance = nullptr;
    QtMessageHandler mpPrevious = nullptr;
    QStringList mvMessages;
};
} // namespace tnCameraTest

#endif // CAMERATESTSUPPORT_H
