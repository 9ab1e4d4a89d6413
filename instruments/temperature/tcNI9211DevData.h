#ifndef TCNI9211DEVDATA_H
#define TCNI9211DEVDATA_H

#include <QString>

#include "tcDaqmxLibrary.h"
#include "tcTempMonitorData.h"

// The NI 9211 module: four channels, 0 to 3, read through a DAQmx task that is
// configured outside the program and named by the root key "taskId".
class tcNI9211DevData : public tcTempMonitorData
{
    Q_OBJECT
public:
    static constexpr int kChannels = 4;

    tcNI9211DevData();
    ~tcNI9211DevData() override;

    int openDevice() override;
    QString deviceInfo() override;
    int run() override;

protected:
    int readChannels(QVector<double>& arValues, QString& arErrorText) override;

private:
    tcDaqmxLibrary mcLibrary;   // the task is loaded at construction, read on the monitor's thread
};

#endif // TCNI9211DEVDATA_H
