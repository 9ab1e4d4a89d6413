#ifndef TCIMAQTHREAD_H
#define TCIMAQTHREAD_H

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>
#include <atomic>

#include "tcCameraBackend.h"
#include "tcDebugSource.h"

class tcCameraData;

// The frame lock: guards the camera data's frame queue and its dropped-frame count.
extern QMutex gcImageMutex;

// Takes the frames of a running acquisition in the acquisition thread: one frame per
// continueAcq (at the latest one a second), converted to 8-bit grey, into the camera
// data's frame queue of at most 10 frames.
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
    void stop();
    void continueAcq();

private:
    bool waitForNext();
    void reportFrameRate(uint32_t anBuffer);
    void queueFrame(const tcCameraBackend::tcGreyImage& arImage);

    tcCameraData* mpCamData;
    std::atomic<bool> mbRun;
    std::atomic<bool> mbLoopActive;
    QMutex mcMutex;
    QWaitCondition mcWaitCondition;
    bool mbWakePending;       // a continueAcq not yet answered; guarded by mcMutex
    qint64 mnRateStartMs;     // frame rate: start of the current interval
    qint64 mnRateLastBuffer;  // frame rate: buffer number at that start
};

#endif // TCIMAQTHREAD_H
