#ifndef TCLIGHTINGIFACEADVILLUM_H
#define TCLIGHTINGIFACEADVILLUM_H

#include <QByteArray>
#include <QMutex>
#include <QString>

#include "tcLightingIface.h"

class tcSerialPort;

// Lighting controller on a serial port (19200 Bd). Commands are two-letter ASCII
// texts without terminator; every reply starts with the two characters of its
// command and ends with a carriage return. A reply is read up to its carriage
// return (at most 1024 bytes within 500 ms); bytes without one that arrive within
// the time-out still count as the reply. Bytes left over from an earlier reply are
// dropped before each command is sent.
class tcLightingIfaceAdvIllum : public tcLightingIface
{
    Q_OBJECT

public:
    static constexpr int cnBaudRate = 19200;
    static constexpr int cnReplyTimeoutMs = 500;
    static constexpr int cnReplyMaxBytes = 1024;
    static constexpr char ccReplyTerminator = '\r';

    explicit tcLightingIfaceAdvIllum(QObject* apParent = nullptr);
    ~tcLightingIfaceAdvIllum() override;

    QString controllerName() const override;
    void open() override;
    void close() override;
    QString infoText() const override;
    QString errorString() const override;
    void readBrightness() override;
    void writeBrightness(int anBrightness) override;

    QString portName() const { return mrPortName; }
    int openResult() const { return mnOpenResult; }
    QString output1Ids() const { return mrOutput1Ids; }
    QString output2Ids() const { return mrOutput2Ids; }
    QString modelText() const { return mrModelText; }

    // "S0" and the brightness (kept within 0..1000) as four digits: S00500.
    static QByteArray brightnessCommand(int anBrightness);
    // The text of an open result of the serial port.
    static QString openResultText(int anResult);
    // "ID2=x%1 ID1=x%2" from the codes of the two ID bytes at anIndex of arIds.
    static QString idPairText(const QByteArray& arIds, int anIndex);
    // Model name and firmware from the "IF" reply without its echo.
    static QString modelTextFromReply(const QByteArray& arReply);

    // The longest wait for one reply (default 500 ms; at least 1 ms).
    void setReplyTimeoutMs(int anTimeoutMs);
    int replyTimeoutMs() const { return mnReplyTimeoutMs; }

private:
    // Sends a command and reads its reply; a carriage return counts as the end only
    // once the reply holds at least anMinBytes (the binary ID bytes may hold one).
    bool exchange(const char* apCommand, QByteArray& arReply, int anMinBytes = 2);
    int readReply(QByteArray& arReply, int anMinBytes);
    void queryIdentity();
    void releasePort();

    tcSerialPort* mpPort = nullptr;
    QString mrPortName;
    int mnOpenResult = 0;
    int mnReplyTimeoutMs = cnReplyTimeoutMs;
    int mnReportedOpenResult = 1;
    QString mrOutput1Ids;
    QString mrOutput2Ids;
    QString mrModelText;
    QMutex mcExchangeMutex;
};

#endif // TCLIGHTINGIFACEADVILLUM_H
