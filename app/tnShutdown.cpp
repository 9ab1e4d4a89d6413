/*
 * Ends the work of the gauge and the camera, skipping a device that is absent, and deletes the
 * gauge interface last.
 */
#include "tnShutdown.h"

#include <QThreadPool>

#include "tcCamInterface.h"
#include "tcOTGInterface.h"

void tnShutdown::releaseDevices(tcCamInterface* apCamera, bool abLaserOn)
{
    if (tcOTGInterface* lpOTG = tcOTGInterface::existingInstance())
    {
        if (abLaserOn && lpOTG->isConnected())
            lpOTG->setSLED(false);
        lpOTG->StopOTG();
        lpOTG->closeRecordFile();
        lpOTG->closePlaybackFile();
    }
    if (apCamera)
    {
        // Only a camera with an open session has an acquisition to stop.
        if (apCamera->sessionId() != 0)
            apCamera->stopAcquisition();
        apCamera->setEnabled(false);
    }
    // Must come before release(): a runnable still at work could otherwise use the gauge interface
    // after its deletion.
    QThreadPool::globalInstance()->waitForDone();
    tcOTGInterface::release();
}
