#ifndef TCTEMPMONITOR_H
#define TCTEMPMONITOR_H

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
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

    // Starts the acquisition loop; 0 when it runs. When a previous loop is still in a
    // device call after the start wait, the failure goes out as error() and
    // connected(false), 1 is returned, and the start is retried until that loop ends
    // (or stop() is called).
    int start(const QString& arBoardName, bool abKeep);
    int stop();
    // How long start waits for a previous loop (5 s).
    void setStartWait(int anMs) { mnStartWaitMs = anMs; }
    bool isRetryingStart() const { return mcRetryTimer.isActive(); }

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
    void launch();
    void retryStart();

    std::unique_ptr<tcMccDevData> mcMccData;
    std::unique_ptr<tcNI9211DevData> mcNiData;
    tcTempMonitorData* mpActive = nullptr;
    QThread mcWorkerThread;
    QTimer mcRetryTimer;
    int mnStartWaitMs;
    bool mbUseNI = false;
};

#endif // TCTEMPMONITOR_H
