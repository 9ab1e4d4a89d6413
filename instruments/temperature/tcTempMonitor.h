#ifndef TCTEMPMONITOR_H
#define TCTEMPMONITOR_H

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

#include "tcDebugSource.h"
#include "tcSettings.h"
#include "tcTempUpdate.h"

class tcMccDevData;
class tcNI9211DevData;
class tcTempMonitorData;

// Thermocouple monitor: reads the temperatures of the sample and its
// surroundings once a second, on a thread of its own, from a Measurement
// Computing board (channels 0-7) or an NI 9211 module (channels 0-3), and
// publishes them as tpTemperatureUpdate records (settings group "csTempRec";
// the device kind, "monitorId", is fixed at construction).
class tcTempMonitor : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcTempMonitor(QObject* apParent = nullptr);
    ~tcTempMonitor() override;

    void loadSettings(tpSettings apSettings);
    void setUnit(int anUnit);
    int unit() const;
    void setEnabled(bool abEnabled);
    bool isEnabled() const;
    void setEnabledChannels(const QList<int>& alChannels);
    QString channelLabel(int anChannel) const;
    float channelOffset(int anChannel, float anFallback) const;
    QString deviceInfo();

    int start(const QString& arBoardName, bool abKeep);
    int stop();

    bool usesNI9211() const { return mbUseNI; }
    bool isRunning() const { return mcWorkerThread.isRunning(); }

signals:
    void debug(QString arMsg);
    void error(QString arMsg);
    void connected(bool connected);
    void tempData(tpTemperatureUpdate apUpdate);
    void startMonitor();
    void stopMonitor();

private:
    bool endPreviousRun(int anWaitMs);
    void connectWorker(QObject* apWorker);

    std::unique_ptr<tcMccDevData> mcMccData;
    std::unique_ptr<tcNI9211DevData> mcNiData;
    tcTempMonitorData* mpActive = nullptr;
    QThread mcWorkerThread;
    bool mbUseNI = false;
};

#endif // TCTEMPMONITOR_H
