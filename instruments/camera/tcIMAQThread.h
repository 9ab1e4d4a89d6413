#ifndef TCIMAQTHREAD_H
#define TCIMAQTHREAD_H

#include <mutex>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <atomic>

#include "tcCameraBackend.h"
#include "tcDebugSource.h"

class QTimer;
class tcCameraData;

// The frame lock: guards the camera data's frame queue and its dropped-frame count.
extern std::mutex gcImageMutex;

// Takes the frames of a running acquisition in the acquisition thread: one frame per
// continueAcq (at the latest one a second), converted to 8-bit grey, into the camera
// data's frame queue of at most 10 frames.
//
// The worker runs on the acquisition thread's own event loop: each frame is one step
// (fetch, convert, queue, announce) started by a request of the display or by the pace
// timer, so the thread stays free for its events between frames. The run flag ends the
// loop; stop() waits for the step in progress, whose frame wait the flag cuts short, and
// gives up with a warning after a bounded time.
class tcIMAQThread : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    tcIMAQThread(tcCameraData* apCamData, QObject* apParent = nullptr);
    ~tcIMAQThread() override;

    bool isLoopActive() const { return mbLoopActive.load(); }

signals:
    void error(QString arText);
    void frameRate(double anFramesPerSecond);

public slots:
    void start();
    // Ends the loop; false when it did not end within the bound.
    bool stop();
    // Asks for the next frame; safe from any thread.
    void continueAcq();

private:
    void awaitNext();
    void onWake();
    void onPaceTimeout();
    void fetch();
    void endLoop();
    void reportFrameRate(uint32_t anBuffer);
    void queueFrame(const tcCameraBackend::tcGreyImage& arImage);

    tcCameraData* mpCamData;
    std::atomic<bool> mbRun;
    std::atomic<bool> mbLoopActive;
    std::mutex mcMutex;
    std::condition_variable mcLoopEnded;  // signalled when the loop ends; guarded by mcMutex
    bool mbWakePending;           // a continueAcq not yet answered; guarded by mcMutex
    QTimer* mpPaceTimer;          // made by start, in the acquisition thread
    tcCameraBackend::tcGreyImage mcImage;  // reused for every frame
    qint64 mnRateStartMs;         // frame rate: start of the current interval
    qint64 mnRateLastBuffer;      // frame rate: buffer number at that start
};

#endif // TCIMAQTHREAD_H
