#ifndef TCTEMPCTRLINTERFACE_H
#define TCTEMPCTRLINTERFACE_H

#include <QString>
#include <QThread>
#include <QTimer>

#include "tcQuorDevice.h"
#include "tcTempCtrlWorker.h"
#include "tnSystem.h"


// The defaults of one controller's settings group, the same wherever the group is read.
struct tsTempCtrlDefaults
{
    const char* mpGroup;
    const char* mpModel;
    bool mbEnabled;
    double mdSetTemp, mdP, mdI, mdD, mdSwitchVolt;
};

// One temperature controller of a sample holder (cuvette block, vial warmer or
// wet cell), models "5R6-900" and "5R6-912", on a serial port at 19200 8N1.
//
// Protocol: every request is 16 characters, "*", address "00", a two-digit
// lower-case hex command code, the 32-bit value in eight lower-case hex digits
// (0 for reads), a two-digit checksum (low byte of the sum of the 12 characters
// after "*") and a carriage return. The controller answers with 12 characters:
// "*", eight hex value digits, two checksum digits and "^"; a request with a bad
// checksum is answered with the value field "XXXXXXXX".
//
// The exchanges run on the controller's own thread ("tempctl-<type>"). The poll timer only
// starts a poll there and the readings, status and signals follow on this object's thread
// when it is done, so a silent controller never stalls the GUI. The calls that return what the
// controller answered (connection, register reads and writes, the register dump, the init
// file, and a direct call of slot_timeout) wait for their exchanges, up to the reply time-out
// each, as the settings page expects.
class tcTempCtrlInterface : public tcQuorDevice
{
    Q_OBJECT
public:
    tcTempCtrlInterface(tnSystem::teTempCtrlType aeType, QObject* apParent = nullptr);
    ~tcTempCtrlInterface() override;

    QWidget* createControlsWidget(QWidget* apParent) override;
    tcSettingsWidget* createSettingsWidget(bool abEditable, QWidget* apParent) override;
    QString statusText() override;

    // Connection and configuration.
    void setModel(const QString& arModel);
    QString model() const { return mcModel; }
    bool setPort(const QString& arPortName);
    void closePort();
    void openPort();
    void initController();
    QString portName() const { return mcPortName; }
    int portResult() const { return mnPortResult; }

    // Exchanges.
    int readCmd(const char* apCmd);
    bool writeCmd(const char* apCmd, int anValue);
    static QString buildFrame(const char* apCmd, int anValue);
    static int convertStr(const char* apField);

    // Named registers.
    bool setTemp(double adCelsius);
    double getTemp();
    bool setPropBW(double adValue);
    double getPropBW();
    bool setIntGain(double adValue);
    double getIntGain();
    bool setDevGain(double adValue);
    double getDevGain();
    bool setSwitchVolt(double adVolts);
    double getSwitchVolt();
    bool setOutputEnable(int anEnable);
    int getOutputEnable();

    // Readings kept by the poll.
    double temperature() const;
    double outputPercent() const;
    double voltage() const;
    int alarmStatus() const;
    bool isEnabled() const { return mbEnabled; }
    tnSystem::teTempCtrlType type() const { return meType; }
    static tsTempCtrlDefaults defaultsFor(tnSystem::teTempCtrlType aeType);

    double temperatureDivisor() const { return mdTempDivisor; }
    double outputDivisor() const { return mdOutputDivisor; }
    int normalStatusMask() const { return mnNormalStatus; }
    int failureCount() const;

    QString portErrorText() const;
    QString infoText() const;

    void writeControllerInitFile(const QString& arPath);
    void saveRegistersToFile(const QString& arPath);

    // Reply time-out of every exchange (2000 ms); tests shorten it.
    void setReplyTimeoutMs(int anMs);

signals:
    void sig_updateTempCtrl_status(tnSystem::teTempCtrlType aeType);
    void sig_updateTempCtrl_values(tnSystem::teTempCtrlType aeType);

public slots:
    // One poll, waiting for its exchanges; the poll timer starts polls that do not wait.
    void slot_timeout();

private:
    template <typename F> auto onWorker(F afJob) -> decltype(afJob());
    bool transact(const char* apCmd, int& arValue);
    bool setScaled(const char* apCmd, const char* apName, double adValue, double adScale);
    double getScaled(const char* apCmd, const char* apName, double adScale);
    void afterExchange(bool abClosed);
    void startPoll();
    void finishPoll(const tcTempCtrlWorker::tsPoll& arPoll, quint64 anGeneration);
    void applyPoll(const tcTempCtrlWorker::tsPoll& arPoll);

    QString mcModel;
    const tnSystem::teTempCtrlType meType;
    bool mbEnabled = false;
    QThread mcThread;
    tcTempCtrlWorker* mpWorker;
    QString mcPortName;
    QTimer* mpPollTimer;
    bool mbPollPending = false;
    quint64 mnGeneration = 0; // changes at every open and close: a poll of an earlier port is dropped
    int mnPortResult = 0;
    int mnRawTemp = 0;
    int mnRawOutput = -5462;
    int mnRawInput = -1;
    int mnAlarmWord = 0;
    int mnNormalStatus = 0;
    double mdTempDivisor = 100.0;
    double mdOutputDivisor = 6.83;
    double mdInputDivisor = 1000.0;
};

#endif // TCTEMPCTRLINTERFACE_H
