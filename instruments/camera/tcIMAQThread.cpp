#include "tcIMAQThread.h"

#include "tcCamInterface.h"
#include "tcCameraData.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <cstring>

QMutex gcImageMutex;

namespace
{
// How long one frame may take to arrive; a stop ends the wait at once.
const int knGetImageTimeoutMs = 5000;
// Longest wait for the display to ask for the next frame.
const unsigned long knPaceTimeoutMs = 1000;

QElapsedTimer& monotonicClock()
{
    static QElapsedTimer cClock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return cClock;
}
} // namespace

tcIMAQThread::tcIMAQThread(tcCameraData* apCamData, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource("tcIMAQThread")
    , mpCamData(apCamData)
    , mbRun(true)
    , mbLoopActive(false)
    , mbWakePending(false)
    , mnRateStartMs(0)
    , mnRateLastBuffer(-1)
{
}

tcIMAQThread::~tcIMAQThread()
{
    stop();
}

void tcIMAQThread::start()
{
    {
        // checked and set under the mutex that stop takes: a stop either sees the loop
        // active and waits for it, or the loop never begins
        QMutexLocker cLock(&mcMutex);
        if (!mbRun.load())
            return;
        mbLoopActive = true;
    }
    mnRateStartMs = monotonicClock().elapsed();
    mnRateLastBuffer = -1;
    tcCameraBackend::tcGreyImage cImage;  // reused for every frame
    QUOR_DEBUG(1) << "tcIMAQThread::start" << "Ready to start acq loop";
    while (mbRun.load())
    {
        if (!waitForNext())
        {
            QUOR_DEBUG(2) << "Timed out waiting on acquire ok flag...";
        }
        if (!mbRun.load())
            break;
        uint32_t nBuffer = 0;
        int32_t nStatus = tcCameraBackend::instance()->getImage(mpCamData->sessionId(), cImage, nBuffer,
                                                                 knGetImageTimeoutMs, &mbRun);
        if (nStatus != 0)
        {
            if (mbRun.load())
                emit error(mpCamData->errorText(nStatus));
            break;
        }
        reportFrameRate(nBuffer);
        queueFrame(cImage);
    }
    qWarning() << "tcIMAQThread::start" << "Camera control thread exiting...";
    mbLoopActive = false;
}

bool tcIMAQThread::waitForNext()
{
    QMutexLocker cLock(&mcMutex);
    bool bWoken = true;
    if (!mbWakePending && mbRun.load())
        bWoken = mcWaitCondition.wait(&mcMutex, knPaceTimeoutMs);
    mbWakePending = false;
    return bWoken;
}

void tcIMAQThread::reportFrameRate(uint32_t anBuffer)
{
    qint64 nNow = monotonicClock().elapsed();
    if ((nNow - mnRateStartMs) / 1000.0 < 0.5)
        return;
    double nRate = (double(anBuffer) - double(mnRateLastBuffer)) / double(nNow - mnRateStartMs) * 1000.0;
    QUOR_DEBUG(2) << "tcIMAQThread::start" << "frame rate" << nRate;
    emit frameRate(nRate);
    mnRateLastBuffer = anBuffer;
    mnRateStartMs = nNow;
}

void tcIMAQThread::queueFrame(const tcCameraBackend::tcGreyImage& arImage)
{
    {
        QMutexLocker cLock(&gcImageMutex);
        if (mpCamData->mvImages.size() >= mpCamData->mnMaxImages)
        {
            // the consumer fell behind: it gets a fresh start
            int nDropped = mpCamData->mvImages.size();
            mpCamData->mnDroppedFrames += nDropped;
            mpCamData->mvImages.clear();
            QUOR_DEBUG(1) << nDropped << "Dropped frames: total=" << mpCamData->mnDroppedFrames;
            return;
        }
    }
    const int nWidth = arImage.mnWidth;
    const int nHeight = arImage.mnHeight;
    if (nWidth <= 0 || nHeight <= 0 || arImage.mnLineBytes < nWidth ||
        arImage.mvPixels.size() < size_t(arImage.mnLineBytes) * size_t(nHeight))
    {
        qWarning() << "tcIMAQThread::start" << "Bad Image data " << nWidth << "x" << nHeight;
        return;
    }
    // only this thread adds frames, so the room seen above is still there: copy outside the lock
    QImage cFrame(nWidth, nHeight, QImage::Format_Grayscale8);
    if (cFrame.isNull())
    {
        emit error(QStringLiteral("Unable to allocate image buffer..."));
        return;
    }
    const bool bFlipY = mpCamData->mbFlipY.load();
    for (int i = 0; i < nHeight; ++i)
    {
        int nSource = bFlipY ? nHeight - 1 - i : i;
        std::memcpy(cFrame.scanLine(i), arImage.mvPixels.data() + size_t(nSource) * size_t(arImage.mnLineBytes),
                    size_t(nWidth));
    }
    {
        QMutexLocker cLock(&gcImageMutex);
        mpCamData->mvImages.append(cFrame);
    }
    // Announced after the lock is released: a receiver connected directly takes the
    // frame, and with it the same lock, in this very call.
    tcCamInterface* pOwner = qobject_cast<tcCamInterface*>(mpCamData->mpOwner);
    if (pOwner)
        emit pOwner->sig_imageReady();
}

void tcIMAQThread::stop()
{
    {
        QMutexLocker cLock(&mcMutex);
        mbRun = false;
        mcWaitCondition.wakeAll();
    }
    for (int i = 0; i < 100 && mbLoopActive.load(); ++i)
        QThread::msleep(10);
    if (!mbLoopActive.load())
        return;
    qWarning() << "tcIMAQThread::stop" << "Acquire thread not finishing";
    // the frame wait ends within a fraction of a second once the run flag is clear
    while (mbLoopActive.load())
        QThread::msleep(10);
}

void tcIMAQThread::continueAcq()
{
    QMutexLocker cLock(&mcMutex);
    mbWakePending = true;
    mcWaitCondition.wakeAll();
}
