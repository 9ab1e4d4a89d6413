/*
 * Binds the board's data object to the shared temperature-monitor worker.
 */
#include "tcMCCTempThread.h"

#include "tcMccDevData.h"

tcMCCTempThread::tcMCCTempThread(tcMccDevData* apData)
    : tcTempMonitorWorker("MCCTempThread", apData)
{
}
