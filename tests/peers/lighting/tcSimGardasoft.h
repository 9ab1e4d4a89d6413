#ifndef TCSIMGARDASOFT_H
#define TCSIMGARDASOFT_H

#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTcpServer;
class QTcpSocket;
class QTimer;

// Simulated Gardasoft lighting controller: a TCP server on 127.0.0.1 only, on a
// port the system picks (read it back with port()). Commands end in CR LF; every
// reply ends with the prompt '>':
//   VR -> "VR<firmware>>"   VL1,0,<A> -> ">"   ST -> "ST1,S<percent>>"
//   RS1,<percent> -> stores the brightness, ">"
// Fault knobs: silence, replies split in two writes about 20 ms apart, replies
// held back and merged into one write, replies without the prompt, a status
// reply of our choosing, refusing connections and dropping them.
class tcSimGardasoft : public QObject
{
    Q_OBJECT

public:
    explicit tcSimGardasoft(QObject* apParent = nullptr);
    ~tcSimGardasoft() override;

    // Listens on 127.0.0.1 at anPort (0: any free port). False when it cannot.
    bool listen(quint16 anPort = 0);
    // Listens on another loopback address (127.x.y.z) at any free port.
    bool listen(const QHostAddress& arAddress);
    // Stops listening (new connections are refused) and keeps open ones.
    void refuse();
    quint16 port() const { return mnPort; }

    void setFirmware(const QByteArray& arFirmware) { mcFirmware = arFirmware; }
    void setBrightness(int anTenths) { mnBrightness = anTenths; }
    int brightness() const { return mnBrightness; }
    void setSilent(bool abSilent) { mbSilent = abSilent; }
    void setSplit(bool abSplit) { mbSplit = abSplit; }
    // Replies are held until anCount are waiting (or 300 ms passed), then written at once.
    void setMerge(int anCount) { mnMerge = anCount; }
    void setNoPrompt(bool abNoPrompt) { mbNoPrompt = abNoPrompt; }
    // Replaces the reply to ST (without its prompt); empty: the normal reply.
    void setStatusReply(const QByteArray& arReply) { mcStatusReply = arReply; }
    // Closes every open connection.
    void dropConnections();

    QStringList commands() const { return mvCommands; }
    int count(const QString& arCommand) const { return mvCommands.count(arCommand); }
    int countStartingWith(const QString& arPrefix) const;
    void clearCommands() { mvCommands.clear(); }
    int connectionCount() const { return mnConnections; }
    int openConnections() const;

private slots:
    void onNewConnection();
    void onReadyRead();
    void flushHeld();

private:
    QByteArray replyTo(const QByteArray& arCommand);
    void reply(QTcpSocket* apSocket, const QByteArray& arBytes);

    QTcpServer* mpServer = nullptr;
    QTimer* mpMergeTimer = nullptr;
    QList<QPointer<QTcpSocket>> mvClients;
    QHash<QTcpSocket*, QByteArray> mcBuffers;
    QPointer<QTcpSocket> mpHeldFor;
    QByteArray mcHeld;
    int mnHeldCount = 0;
    quint16 mnPort = 0;
    QByteArray mcFirmware = "1.2.3";
    QByteArray mcStatusReply;
    int mnBrightness = 500;
    bool mbSilent = false;
    bool mbSplit = false;
    int mnMerge = 0;
    bool mbNoPrompt = false;
    QStringList mvCommands;
    int mnConnections = 0;
};

#endif // TCSIMGARDASOFT_H
