#include "tcCameraScanner.h"

#include "tcCamInterface.h"
#include "tnThreadSanitizer.h"

tcCameraScanner::tcCameraScanner(tcCamInterface* apCamera, QObject* apParent)
    : QObject(apParent)
    , mpCamera(apCamera)
{
}

tcCameraScanner::~tcCameraScanner() = default;

void tcCameraScanner::run()
{
    tnThreadSanitizer::acquire(this);
    emit cameraList(mpCamera ? mpCamera->cameraList() : QVector<tcCameraInfo>());
}
