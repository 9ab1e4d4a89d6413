/*
 * Passes the NI 9211 data object and its name to the base worker.
 */
#include "tcNITempThread.h"

#include "tcNI9211DevData.h"

tcNITempThread::tcNITempThread(tcNI9211DevData* apData)
    : tcTempMonitorWorker("NITempThread", apData)
{
}
