/*
 * Relays a device's signals as its own and passes start and stop on to it, holding no loop or
 * state itself.
 */
#include "tcTempMonitorWorker.h"

#include "tcTempMonitorData.h"

tcTempMonitorWorker::tcTempMonitorWorker(const char* apSourceName, tcTempMonitorData* apData)
    : QObject(nullptr), tcDebugSource(apSourceName), mpData(apData)
{
    if (!connect(mpData, &tcTempMonitorData::connected, this, &tcTempMonitorWorker::connected))
        qWarning() << name() << "connected(bool)";
    if (!connect(mpData, &tcTempMonitorData::tempData, this, &tcTempMonitorWorker::tempData))
        qWarning() << name() << "tempData(QList<float>)";
    if (!connect(mpData, &tcTempMonitorData::error, this, &tcTempMonitorWorker::error))
        qWarning() << name() << "error(const QString&)";
}

tcTempMonitorWorker::~tcTempMonitorWorker()
{
    // Runs before the QObject base drops the connections; the device is not owned, so it must
    // still exist here.
    mpData->requestStop();
}

void tcTempMonitorWorker::start()
{
    mpData->start();
}

void tcTempMonitorWorker::stop()
{
    mpData->requestStop();
}
