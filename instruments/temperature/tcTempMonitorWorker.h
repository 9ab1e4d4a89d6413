#ifndef TCTEMPMONITORWORKER_H
#define TCTEMPMONITORWORKER_H

#include <QObject>

#include "tcDebugSource.h"
#include "tcTempUpdate.h"

class tcTempMonitorData;

// Runs a device's acquisition loop in the monitor's thread and repeats the
// device's signals as its own. Destroying it ends the loop.
class tcTempMonitorWorker : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    tcTempMonitorWorker(const char* apSourceName, tcTempMonitorData* apData);
    ~tcTempMonitorWorker() override;

signals:
    void connected(bool abConnected);
    void tempData(tpTemperatureUpdate apUpdate);
    void error(QString arMsg);

public slots:
    void start();
    void stop();

private:
    tcTempMonitorData* mpData;
};

#endif // TCTEMPMONITORWORKER_H
