#include "tcCameraScanner.h"

#include "tcCamInterface.h"

tcCameraScanner::tcCameraScanner(tcCamInterface* apCamera, QObject* apParent)
    : QObject(apParent)
    , mpCamera(apCamera)
{
}

tcCameraScanner::~tcCameraScanner() = default;

void tcCameraScanner::run()
{
    emit cameraList(mpCamera ? mpCamera->cameraList() : QVector<tcCameraInfo>());
}
