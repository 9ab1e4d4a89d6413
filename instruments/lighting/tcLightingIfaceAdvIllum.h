#ifndef TCLIGHTINGIFACEADVILLUM_H
#define TCLIGHTINGIFACEADVILLUM_H

#include <QByteArray>
#include <QMutex>
#include <QString>

#include "tcLightingIface.h"

class tcSerialPort;

// Lighting controller on a serial port (19200 Bd). Commands are two-letter ASCII
// texts without terminator; every reply is one read of up to 1024 bytes within
// 500 ms and starts with the two characters of its command.
class tcLightingIfaceAdvIllum : public tcLightingIface
{
    Q_OBJECT

public:
    static constexpr int cnBaudRate = 19200;
    static constexpr int cnReplyTimeoutMs = 500;
    static constexpr int cnReplyMaxBytes = 1024;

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

private:
    bool exchange(const char* apCommand, QByteArray& arReply);
    void queryIdentity();
    void releasePort();

    tcSerialPort* mpPort = nullptr;
    QString mrPortName;
    int mnOpenResult = 0;
    int mnReportedOpenResult = 1;
    QString mrOutput1Ids;
    QString mrOutput2Ids;
    QString mrModelText;
    QMutex mcExchangeMutex;
};

#endif // TCLIGHTINGIFACEADVILLUM_H
