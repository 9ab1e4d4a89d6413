#ifndef TCCAMERASCANNER_H
#define TCCAMERASCANNER_H

#include <QObject>
#include <QRunnable>
#include <QVector>

#include "tcCameraInfo.h"

class tcCamInterface;

// Lists the cameras on the system on a thread of the global pool and hands the list
// back through a (queued) signal. Deleted by the pool after its run.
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
