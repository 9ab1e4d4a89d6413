#include "tcIMAQThread.h"

#include "tcCamInterface.h"
#include "tcCameraData.h"
#include "tnThreadSanitizer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstring>

std::mutex gcImageMutex;

namespace
{
// How long one frame may take to arrive; a stop ends the wait at once.
const int knGetImageTimeoutMs = 5000;
// Longest wait for the display to ask for the next frame.
const int knPaceTimeoutMs = 1000;
// Longest wait of a stop for the frame in progress (its wait ends at the stop's flag).
const int knStopTimeoutMs = 2000;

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
    , mpPaceTimer(nullptr)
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
        std::unique_lock<std::mutex> cLock(mcMutex);
        if (!mbRun.load() || mbLoopActive.load())
            return;
        mbLoopActive = true;
    }
    mnRateStartMs = monotonicClock().elapsed();
    mnRateLastBuffer = -1;
    if (!mpPaceTimer)
    {
        mpPaceTimer = new QTimer(this);
        mpPaceTimer->setSingleShot(true);
        mpPaceTimer->setTimerType(Qt::PreciseTimer);  // never early: at most one frame a second unasked
        mpPaceTimer->setInterval(knPaceTimeoutMs);
        connect(mpPaceTimer, &QTimer::timeout, this, &tcIMAQThread::onPaceTimeout);
    }
    QUOR_DEBUG(1) << "tcIMAQThread::start" << "Ready to start acq loop";
    awaitNext();
}

// Between frames: a request that came while the last frame was fetched starts the next
// one at once; otherwise the next request or the pace timer does.
void tcIMAQThread::awaitNext()
{
    bool bWoken = false;
    {
        std::unique_lock<std::mutex> cLock(mcMutex);
        if (!mbRun.load())
        {
            cLock.unlock();
            endLoop();
            return;
        }
        bWoken = mbWakePending;
        mbWakePending = false;
    }
    if (bWoken)
        QMetaObject::invokeMethod(this, tnThreadSanitizer::handOver([this] { fetch(); }), Qt::QueuedConnection);
    else
        mpPaceTimer->start();
}

void tcIMAQThread::onWake()
{
    // only a loop that waits for the display answers here; a fetch in progress finds the
    // request pending when it is done
    if (!mpPaceTimer || !mpPaceTimer->isActive())
        return;
    mpPaceTimer->stop();
    {
        std::unique_lock<std::mutex> cLock(mcMutex);
        mbWakePending = false;
    }
    fetch();
}

void tcIMAQThread::onPaceTimeout()
{
    if (!mbRun.load())
    {
        endLoop();  // a stop is on its way: its wait is not a time-out
        return;
    }
    QUOR_DEBUG(2) << "Timed out waiting on acquire ok flag...";
    {
        std::unique_lock<std::mutex> cLock(mcMutex);
        mbWakePending = false;
    }
    fetch();
}

void tcIMAQThread::fetch()
{
    if (!mbRun.load())
    {
        endLoop();
        return;
    }
    uint32_t nBuffer = 0;
    int32_t nStatus = tcCameraBackend::instance()->getImage(mpCamData->sessionId(), mcImage, nBuffer,
                                                             knGetImageTimeoutMs, &mbRun);
    if (nStatus != 0)
    {
        if (mbRun.load())
            emit error(mpCamData->errorText(nStatus));
        endLoop();
        return;
    }
    reportFrameRate(nBuffer);
    queueFrame(mcImage);
    awaitNext();
}

void tcIMAQThread::endLoop()
{
    if (mpPaceTimer)
        mpPaceTimer->stop();
    if (!mbLoopActive.load())
        return;
    qWarning() << "tcIMAQThread::start" << "Camera control thread exiting...";
    std::unique_lock<std::mutex> cLock(mcMutex);
    mbLoopActive = false;
    mcLoopEnded.notify_all();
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
        std::unique_lock<std::mutex> cLock(gcImageMutex);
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
        std::unique_lock<std::mutex> cLock(gcImageMutex);
        mpCamData->mvImages.append(cFrame);
    }
    // Announced after the lock is released: a receiver connected directly takes the
    // frame, and with it the same lock, in this very call.
    tcCamInterface* pOwner = qobject_cast<tcCamInterface*>(mpCamData->mpOwner);
    if (pOwner)
        emit pOwner->sig_imageReady();
}

bool tcIMAQThread::stop()
{
    {
        std::unique_lock<std::mutex> cLock(mcMutex);
        mbRun = false;
    }
    if (QThread::currentThread() == thread())
    {
        endLoop();
        return true;
    }
    // a loop waiting for the display ends at this event; a fetch in progress ends its frame
    // wait within a fraction of a second once the run flag is clear
    QMetaObject::invokeMethod(this, tnThreadSanitizer::handOver([this] { endLoop(); }), Qt::QueuedConnection);
    std::unique_lock<std::mutex> cLock(mcMutex);
    const auto cDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(knStopTimeoutMs);
    if (!mcLoopEnded.wait_until(cLock, cDeadline, [this] { return !mbLoopActive.load(); }))
    {
        qWarning() << "tcIMAQThread::stop" << "Acquire thread not finishing";
        return false;
    }
    return true;
}

void tcIMAQThread::continueAcq()
{
    {
        std::unique_lock<std::mutex> cLock(mcMutex);
        mbWakePending = true;
    }
    QMetaObject::invokeMethod(this, tnThreadSanitizer::handOver([this] { onWake(); }), Qt::QueuedConnection);
}
