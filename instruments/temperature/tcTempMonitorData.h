#ifndef TCTEMPMONITORDATA_H
#define TCTEMPMONITORDATA_H

#include <QList>
#include <mutex>
#include <QObject>
#include <QVector>
#include <condition_variable>
#include <atomic>

#include "tcDebugSource.h"
#include "tcTempChannelCfg.h"
#include "tcTempUpdate.h"

// Configuration and acquisition loop of one thermocouple input device. The
// object lives on the GUI thread; its loop runs on the monitor's thread. The
// configuration is guarded by a mutex; the loop's pause is a wait that stop
// cuts short, so a stop never waits for a whole period.
class tcTempMonitorData : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcTempMonitorData(const char* apSourceName);
    ~tcTempMonitorData() override;

    virtual int openDevice() = 0;
    virtual QString deviceInfo() = 0;
    virtual int run() = 0;

    void setEnabled(bool abEnabled);
    bool isEnabled() const;
    void setEnabledChannels(const QList<int>& alChannels);
    QList<int> enabledChannels() const;
    void setChannelTable(const QVector<tcTempChannelCfg>& alTable);
    QVector<tcTempChannelCfg> channelTable() const;
    QString channelLabel(int anChannel) const;
    float channelOffset(int anChannel, float anFallback) const;
    void setUnit(int anUnit);
    int unit() const;
    void setPeriod(int anMs);
    int period() const;
    void setKeep(bool abKeep);

    // The run flag: armed by the starter before the loop runs, cleared by stop.
    void arm();
    void requestStop();
    bool isRunning() const { return mbRun.load(); }

signals:
    void connected(bool abConnected);
    void tempData(tpTemperatureUpdate apUpdate);
    void error(QString arMsg);

public slots:
    void start();
    void stop();

protected:
    struct tsLoopTexts
    {
        const char* mpRunName;     // "tcMccDevData::run"
        const char* mpUnitText;    // "Unable to connect to MCC unit id "
        const char* mpConnected;   // "MCC connected, starting polling loop "
    };

    // Reads every channel of the device once; 0 and the readings, or a status
    // code and the library's error text.
    virtual int readChannels(QVector<double>& arValues, QString& arErrorText) = 0;
    virtual void closeDevice() {}

    int runLoop(const tsLoopTexts& arTexts);
    // Waits anMs or until stopped; returns the run flag.
    bool pause(int anMs);
    void publish(const QVector<double>& alValues);

private:
    mutable std::mutex mcConfigMutex;
    bool mbEnabled = false;
    QList<int> mlEnabledChannels;
    QVector<tcTempChannelCfg> mvChannels;
    bool mbKeep = true;
    int mnUnit = 0;
    int mnPeriodMs = 1000;

    std::mutex mcRunMutex;
    std::condition_variable mcRunWake;
    std::atomic<bool> mbRun{true};
};

#endif // TCTEMPMONITORDATA_H
