#ifndef TCTEMPCTRLWORKER_H
#define TCTEMPCTRLWORKER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

#include <atomic>

class tcDebugSource;
class tcSerialPort;

// The serial side of one temperature controller. It owns the port and runs every exchange on
// the thread it lives on (the controller's own thread), so a controller that falls silent for
// seconds holds up that thread only. It emits nothing: each call hands back what happened and
// the controller applies the effects (readings, status, signals) on its own thread.
//
// Failure count: every exchange that sends or reads counts one failure until a valid reply
// (the checksum-error answer included) resets it; the sixth consecutive failure closes the port.
class tcTempCtrlWorker : public QObject
{
    Q_OBJECT
public:
    // One exchange: whether the reply carried a value, the value, and whether failures closed
    // the port during the exchange.
    struct tsExchange
    {
        bool mbValid = false;
        int mnValue = 0;
        bool mbClosed = false;
    };

    // One poll: the alarm word, temperature, second input and output, in that order.
    struct tsPoll
    {
        static constexpr int knReads = 4;
        tsExchange mvReads[knReads];
        bool mbClosed = false;  // failures closed the port during the poll
        bool mbHasPort = false; // a port was present when the poll ended
    };

    // What a connection does after the open: the probe, then (for an enabled controller) the
    // writes of the init file and of the settings, in that order. Results are not checked.
    typedef QList<QPair<QByteArray, int>> tvWrites;
    struct tsConnectPlan
    {
        QByteArray mcDevicePath;
        int mnBaudRate = 0;
        bool mbEnabled = false;
        tvWrites mvWrites;
    };

    // A connection: the open result, whether the probe went unanswered (the port is then
    // closed again) and whether failures closed the port during the writes.
    struct tsConnect
    {
        int mnOpenResult = 0;
        bool mbNoDevice = false;
        bool mbClosed = false;
    };

    explicit tcTempCtrlWorker(const tcDebugSource& arDebug);
    ~tcTempCtrlWorker() override;

    // Creates the port (kept also when the open fails) and returns the open result.
    int openPort(const QByteArray& arDevicePath, int anBaudRate);
    void closePort();
    // Purges the port, asks for the alarm word and checks that a reply of the full length
    // beginning with "*" comes back.
    bool probe();
    // Sends the read frame of apCmd (nothing for a null command) and reads one reply.
    tsExchange transact(const char* apCmd);
    // Sends a write frame; valid when the controller echoes the value sent.
    tsExchange writeCmd(const char* apCmd, int anValue);
    // One poll; it ends after its current exchange once anGeneration is no longer live.
    tsPoll poll(quint64 anGeneration);
    tsConnect connectPort(const tsConnectPlan& arPlan);
    // Reads the registers in order, one exchange each, until anGeneration is no longer live.
    QList<tsExchange> readRegisters(const QList<QByteArray>& arCommands, quint64 anGeneration);
    // Sends the writes in order; true when failures closed the port on the way.
    bool sendWrites(const tvWrites& arWrites);

    static bool isCommandCode(const char* apCmd);

    // Safe from any thread.
    void setReplyTimeoutMs(int anMs) { mnReplyTimeoutMs.store(anMs); }
    int failureCount() const { return mnFailCount.load(); }
    void resetFailures() { mnFailCount.store(0); }
    // A poll in progress ends after its current exchange (used when the controller goes away).
    void requestStop() { mbStopping.store(true); }
    // The controller's connection generation: work started for an older one ends after its
    // current exchange (set from the controller's thread when it closes or changes the port).
    void setLiveGeneration(quint64 anGeneration) { mnLiveGeneration.store(anGeneration); }
    bool isLive(quint64 anGeneration) const { return !mbStopping.load() && mnLiveGeneration.load() == anGeneration; }

private:
    bool portUsable() const;
    bool sendFrame(const char* apCmd, int anValue);
    bool closeAfterFailures();

    const tcDebugSource& mrDebug;
    tcSerialPort* mpPort = nullptr;
    int mnPortResult = 0;
    std::atomic<int> mnReplyTimeoutMs { 2000 };
    std::atomic<int> mnFailCount { 0 };
    std::atomic<bool> mbStopping { false };
    std::atomic<quint64> mnLiveGeneration { 0 };
};

#endif // TCTEMPCTRLWORKER_H
