/*
 * Runs one camera listing as a pool job and posts its own deletion afterwards.
 */
#include "tcCameraScanner.h"

#include "tcCamInterface.h"
#include "tnThreadSanitizer.h"

tcCameraScanner::tcCameraScanner(tcCamInterface* apCamera, QObject* apParent)
    : QObject(apParent)
    , mpCamera(apCamera)
{
    // The pool must not delete it; run posts the deletion itself.
    setAutoDelete(false);
}

tcCameraScanner::~tcCameraScanner() = default;

void tcCameraScanner::run()
{
    tnThreadSanitizer::acquire(this);
    emit cameraList(mpCamera->cameraList());
    tnThreadSanitizer::release(this);   // deleted in the thread it belongs to
    deleteLater();
}
