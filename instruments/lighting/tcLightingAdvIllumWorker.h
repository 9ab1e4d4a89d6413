#ifndef TCLIGHTINGADVILLUMWORKER_H
#define TCLIGHTINGADVILLUMWORKER_H

#include <QByteArray>
#include <QObject>

#include <atomic>

class tcSerialPort;

// The serial side of the serial lighting controller. It owns the port and runs every exchange
// on the thread it lives on (the interface's own thread), so a controller that falls silent
// holds up that thread only. It emits nothing: each call hands back what happened and the
// interface applies the effects (identity, brightness, status, signals) on its own thread.
//
// Commands are two-letter ASCII texts without terminator; every reply starts with the two
// characters of its command and ends with a carriage return. A reply is read up to its carriage
// return (at most 1024 bytes within the reply time-out); bytes without one that arrive within the
// time-out still count as the reply. Bytes left over from an earlier reply are dropped before
// each command is sent.
class tcLightingAdvIllumWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr int cnReplyMaxBytes = 1024;
    static constexpr char ccReplyTerminator = '\r';

    // An open: the port's open result, whether the controller answered its ID, and the
    // replies of the identity queries without their echo.
    struct tsOpen
    {
        int mnPortResult = 0;
        bool mbIdentified = false;
        QByteArray mcIds;
        QByteArray mcModel;
    };

    // One exchange: whether anything came back, and the reply.
    struct tsExchange
    {
        bool mbAnswered = false;
        QByteArray mcReply;
    };

    tcLightingAdvIllumWorker() = default;
    ~tcLightingAdvIllumWorker() override;

    // Opens the port and asks for the identity ("ID", "IV", "IF", "IC" in that order). A port
    // that failed to open is released; one whose controller is silent to its ID stays open until
    // the next close. The queries after the ID end once anGeneration is no longer live.
    tsOpen open(const QByteArray& arDevicePath, int anBaudRate, quint64 anGeneration);
    void closePort();
    bool hasPort() const { return mpPort != nullptr; }
    // Sends a command and reads its reply; a carriage return counts as the end only once the
    // reply holds at least anMinBytes (the binary ID bytes may hold one).
    tsExchange exchange(const QByteArray& arCommand, int anMinBytes = 2);

    // Safe from any thread.
    void setReplyTimeoutMs(int anMs) { mnReplyTimeoutMs.store(anMs); }
    // The interface's connection generation: work started for an older one ends after its
    // current exchange.
    void setLiveGeneration(quint64 anGeneration) { mnLiveGeneration.store(anGeneration); }
    bool isLive(quint64 anGeneration) const { return mnLiveGeneration.load() == anGeneration; }

private:
    int readReply(QByteArray& arReply, int anMinBytes);

    tcSerialPort* mpPort = nullptr;
    std::atomic<int> mnReplyTimeoutMs { 500 };
    std::atomic<quint64> mnLiveGeneration { 0 };
};

#endif // TCLIGHTINGADVILLUMWORKER_H
