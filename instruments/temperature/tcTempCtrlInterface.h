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
// The exchanges run on the controller's own thread ("tempctl-<type>"), in the order they were
// asked for. A poll (the timer's or slot_timeout's), a connection (requestPort), register
// reads and writes (requestRead, requestWrite, requestSet, requestGet) and the register dump
// (requestRegisterDump) only start their exchanges there; the readings, status texts and
// signals follow on this object's thread when they are done, so a silent controller never
// stalls the GUI. closePort does not wait either: work still running for the closed port ends
// after its current exchange and its results are dropped.
//
// The calls that return what the controller answered (setPort, openPort, initController,
// readCmd, writeCmd, the named getters and setters, writeControllerInitFile and
// saveRegistersToFile) wait for their exchanges, up to the reply time-out each; the window and
// the settings page use the requests instead.
class tcTempCtrlInterface : public tcQuorDevice
{
    Q_OBJECT
public:
    // The named registers: write code, read code and scale of each.
    enum teRegister { eSetTemp, ePropBW, eIntGain, eDevGain, eSwitchVolt, eOutputEnable };
    struct tsRegister
    {
        const char* mpName;
        const char* mpWrite;
        const char* mpRead;
        double mdScale;
    };
    static const tsRegister& namedRegister(teRegister aeRegister);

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
    // A poll asked for (by the timer or slot_timeout) has not come back yet.
    bool isPolling() const { return mnPollsPending > 0; }

    // Requests: each returns at once. requestPort answers with sig_portResult (false for an
    // empty name, which only closes the port); the register requests return a number that
    // their result signal carries. Work asked for before the port was closed or changed
    // reports failure.
    void requestPort(const QString& arPortName);
    int requestRead(const QByteArray& arCmd);
    int requestWrite(const QByteArray& arCmd, int anValue);
    int requestGet(teRegister aeRegister);
    // The value in the register's units (for the output enable: any non-zero value sends 1).
    int requestSet(teRegister aeRegister, double adValue);
    int requestRegisterDump(const QString& arPath);

    QString portErrorText() const;
    QString infoText() const;

    void writeControllerInitFile(const QString& arPath);
    void saveRegistersToFile(const QString& arPath);

    // Reply time-out of every exchange (2000 ms); tests shorten it.
    void setReplyTimeoutMs(int anMs);

signals:
    void sig_updateTempCtrl_status(tnSystem::teTempCtrlType aeType);
    void sig_updateTempCtrl_values(tnSystem::teTempCtrlType aeType);
    // A connection asked for with requestPort is done: whether the port is open.
    void sig_portResult(bool abOpen);
    // Register reads answer with the value (0 when the read failed), writes with whether the
    // controller confirmed the value, the dump with whether its file was written.
    void sig_registerRead(int anRequest, bool abValid, int anValue);
    void sig_registerWritten(int anRequest, bool abOk);
    void sig_registersSaved(int anRequest, bool abWritten);

public slots:
    // Starts one poll; its readings, status and signals follow when it is done.
    void slot_timeout();

private:
    struct tsInit
    {
        tcTempCtrlWorker::tsConnectPlan mcPlan;
        int mnNormalStatus = 0;
    };

    template <typename F> auto onWorker(F afJob) -> decltype(afJob());
    template <typename J, typename D> void post(J ajJob, D adDone);
    bool transact(const char* apCmd, int& arValue);
    static bool scaledValue(teRegister aeRegister, double adValue, int& arRaw);
    bool setScaled(teRegister aeRegister, double adValue);
    double getScaled(teRegister aeRegister);
    void afterExchange(bool abClosed);
    tsInit readInit(const QString& arPortName) const;
    tcTempCtrlWorker::tvWrites initFileWrites(const QString& arPath) const;
    bool finishConnect(const tcTempCtrlWorker::tsConnect& arResult, const tsInit& arInit);
    void finishInit(bool abClosed, const tsInit& arInit);
    static bool writeDump(const QString& arPath, const QList<tcTempCtrlWorker::tsExchange>& arReads);
    static bool anyClosed(const QList<tcTempCtrlWorker::tsExchange>& arReads);
    void startPoll();
    void queuePoll();
    void applyPoll(const tcTempCtrlWorker::tsPoll& arPoll);
    void changeGeneration();

    QString mcModel;
    const tnSystem::teTempCtrlType meType;
    bool mbEnabled = false;
    QThread mcThread;
    tcTempCtrlWorker* mpWorker;
    QString mcPortName;
    QTimer* mpPollTimer;
    int mnPollsPending = 0;
    int mnLastRequest = 0;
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
