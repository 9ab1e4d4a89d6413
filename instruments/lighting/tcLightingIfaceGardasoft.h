#ifndef TCLIGHTINGIFACEGARDASOFT_H
#define TCLIGHTINGIFACEGARDASOFT_H

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>

#include "tcLightingIface.h"

class QTcpSocket;

// Lighting controller reached over TCP. Commands are ASCII lines ending in CR LF;
// each reply ends with the prompt '>'. Nothing blocks: a small sequencer remembers
// whose reply is awaited. Each connection starts with VR, VL1, ST and RS1, one
// after the other; afterwards the poll asks for ST, whose reply carries the brightness.
class tcLightingIfaceGardasoft : public tcLightingIface
{
    Q_OBJECT

public:
    static constexpr quint16 cnDefaultPort = 30313;
    // Bytes kept while waiting for the '>' that ends a reply.
    static constexpr int cnMaxPendingBytes = 4096;

    explicit tcLightingIfaceGardasoft(QObject* apParent = nullptr);
    ~tcLightingIfaceGardasoft() override;

    QString controllerName() const override;
    void open() override;
    void close() override;
    QString infoText() const override;
    QString errorString() const override;
    void readBrightness() override;
    void writeBrightness(int anBrightness) override;

    QString ipAddress() const { return mrIpAddress; }
    int currentRating() const { return mnCurrentRating; }
    QString firmwareText() const { return mrFirmware; }
    bool initRunning() const { return mbInitRunning; }
    int commandsInFlight() const { return mnCmdsInFlight; }
    // The TCP port to connect to (30313 unless set otherwise).
    quint16 port() const { return mnPort; }
    void setPort(quint16 anPort) { mnPort = anPort; }

    // A number as the controller takes it: at most three significant digits,
    // zero padded to four characters (0.35, 0050, 50.5, 0100, 00.5).
    static QString formatNumber(double adValue);
    // "RS1,<percent>\r\n" for a brightness kept within 0..1000.
    static QByteArray brightnessCommand(int anBrightness);
    // "VL1,0,<amperes>\r\n" for a current limit in mA.
    static QByteArray currentLimitCommand(int anCurrentMilliAmps);
    // The brightness in a status reply ("ST" removed or not), or -1 when it holds none.
    static int brightnessFromStatus(const QString& arReply);
    // An IPv4 address with decimal octets and no leading zeros ("192.168.001.010" and
    // "192.168.1.10" both give "192.168.1.10"): a zero-padded octet is never read as octal.
    // An empty text, or the dots of an empty input mask, give an empty text; anything
    // that is not four octets of 0..255 is returned trimmed, as it stands.
    static QString decimalAddress(const QString& arText);

private slots:
    void slot_socketConnected();
    void slot_socketDisconnected();
    void slot_socketError(QAbstractSocket::SocketError aeError);
    void slot_socketReadyRead();
    void slot_stateChanged(QAbstractSocket::SocketState socketState);

private:
    enum teCommand { eCmdVersion = 0, eCmdCurrentLimit = 1, eCmdStatus = 2, eCmdBrightness = 3 };

    void writeCurrCmd();
    bool sendCommand(const QByteArray& arCommand);
    void handleReply(const QString& arReply);
    void parseVersion(const QString& arReply);
    void parseStatus(const QString& arReply);
    void detachSocket();

    QString mrIpAddress;
    int mnCurrentRating = 350;
    quint16 mnPort = cnDefaultPort;
    QTcpSocket* mpSocket = nullptr;
    QString mrErrorText;
    bool mbInitRunning = false;
    int mnCmdIndex = eCmdVersion;
    QString mrFirmware;
    int mnCmdsInFlight = 0;
    QByteArray mcPending;
};

#endif // TCLIGHTINGIFACEGARDASOFT_H
