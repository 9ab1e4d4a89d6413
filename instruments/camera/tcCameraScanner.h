#ifndef TCCAMERASCANNER_H
#define TCCAMERASCANNER_H

#include <QObject>
#include <QRunnable>
#include <QVector>

#include "tcCameraInfo.h"

class tcCamInterface;

// Lists the cameras through the camera (not null) on a thread of the camera's pool and
// hands the list back through a (queued) signal. It lives in the thread that made it and
// is deleted there once its run has ended: a sender deleted on the pool thread while its
// receiver goes on the GUI thread can leave the connection behind.
class tcCameraScanner : public QObject, public QRunnable
{
    Q_OBJECT
public:
    explicit tcCameraScanner(tcCamInterface* apCamera, QObject* apParent = nullptr);
    ~tcCameraScanner() override;

    void run() override;

signals:
    void cameraList(QVector<tcCameraInfo> avList);

private:
    tcCamInterface* mpCamera;
};

#endif // TCCAMERASCANNER_H
