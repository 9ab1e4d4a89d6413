/*
 * Answers line-based commands over TCP from within the Qt event loop. Bytes from a client collect
 * in a buffer of its own until CR LF ends a command; replyTo() logs the command and works out the
 * answer, and reply() decides how it reaches the socket: at once, in two halves, held back, or not
 * at all. Held replies share one buffer, one counter and one target socket, which flushHeld()
 * empties when enough are waiting or the merge timer fires.
 */
#include "tcSimGardasoft.h"

#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

tcSimGardasoft::tcSimGardasoft(QObject* apParent)
    : QObject(apParent)
    , mpServer(new QTcpServer(this))
    , mpMergeTimer(new QTimer(this))
{
    // Starting it again restarts the wait, so the 300 ms count from the latest held reply, not the
    // first.
    mpMergeTimer->setSingleShot(true);
    mpMergeTimer->setInterval(300);
    connect(mpServer, &QTcpServer::newConnection, this, &tcSimGardasoft::onNewConnection);
    connect(mpMergeTimer, &QTimer::timeout, this, &tcSimGardasoft::flushHeld);
}

tcSimGardasoft::~tcSimGardasoft()
{
    dropConnections();
}

bool tcSimGardasoft::listen(quint16 anPort)
{
    if (!mpServer->listen(QHostAddress::LocalHost, anPort))
        return false;
    mnPort = mpServer->serverPort();
    return true;
}

bool tcSimGardasoft::listen(const QHostAddress& arAddress)
{
    if (!arAddress.isLoopback() || !mpServer->listen(arAddress, 0))
        return false;
    mnPort = mpServer->serverPort();
    return true;
}

void tcSimGardasoft::refuse()
{
    mpServer->close();
}

void tcSimGardasoft::dropConnections()
{
    for (const QPointer<QTcpSocket>& lpClient : mvClients) {
        if (lpClient) {
            // abort() can emit disconnected at once; with our slots detached first, the lambda
            // from onNewConnection() does not run in the middle of this loop.
            disconnect(lpClient, nullptr, this, nullptr);
            lpClient->abort();
            lpClient->deleteLater();
        }
    }
    mvClients.clear();
    mcBuffers.clear();
    mcHeld.clear();
    mnHeldCount = 0;
}

int tcSimGardasoft::openConnections() const
{
    int lnOpen = 0;
    // Closed clients stay in the list, as null pointers once deleted, so both the pointer and the
    // state are checked.
    for (const QPointer<QTcpSocket>& lpClient : mvClients)
        if (lpClient && lpClient->state() == QAbstractSocket::ConnectedState)
            ++lnOpen;
    return lnOpen;
}

int tcSimGardasoft::countStartingWith(const QString& arPrefix) const
{
    int lnCount = 0;
    for (const QString& lrCommand : mvCommands)
        if (lrCommand.startsWith(arPrefix))
            ++lnCount;
    return lnCount;
}

void tcSimGardasoft::onNewConnection()
{
    while (QTcpSocket* lpClient = mpServer->nextPendingConnection()) {
        ++mnConnections;
        // The socket arrives as a child of the server; from here on it lives and dies with this
        // object.
        lpClient->setParent(this);
        mvClients.append(lpClient);
        connect(lpClient, &QTcpSocket::readyRead, this, &tcSimGardasoft::onReadyRead);
        connect(lpClient, &QTcpSocket::disconnected, this, [this, lpClient] {
            mcBuffers.remove(lpClient);
            lpClient->deleteLater();
        });
    }
}

void tcSimGardasoft::onReadyRead()
{
    QTcpSocket* lpClient = qobject_cast<QTcpSocket*>(sender());
    if (!lpClient)
        return;
    QByteArray& lrBuffer = mcBuffers[lpClient];
    lrBuffer += lpClient->readAll();
    int lnEnd = 0;
    // One chunk may hold several commands or part of one: "VR\r\nST\r" answers VR and keeps "ST\r"
    // for the next readyRead.
    while ((lnEnd = lrBuffer.indexOf("\r\n")) >= 0) {
        const QByteArray lcCommand = lrBuffer.left(lnEnd);
        lrBuffer.remove(0, lnEnd + 2);
        reply(lpClient, replyTo(lcCommand));
    }
}

QByteArray tcSimGardasoft::replyTo(const QByteArray& arCommand)
{
    mvCommands.append(QString::fromLatin1(arCommand));
    QByteArray lcReply;
    if (arCommand == "VR") {
        lcReply = "VR" + mcFirmware;
    } else if (arCommand.startsWith("VL1,")) {
        // With the prompt added this becomes ">"; without it the reply stays empty and reply()
        // writes nothing.
        lcReply = QByteArray();
    } else if (arCommand == "ST") {
        // The C locale keeps the decimal point: 505 gives "ST1,S50.5,T25", 500 gives "S50".
        lcReply = mcStatusReply.isEmpty()
                      ? "ST1,S" + QLocale::c().toString(mnBrightness / 10.0, 'g', 6).toLatin1() + ",T25"
                      : mcStatusReply;
    } else if (arCommand.startsWith("RS1,")) {
        bool lbOk = false;
        // "12.34" is stored as 123 tenths; text that is no number keeps the old brightness but
        // still gets the normal answer.
        const double ldPercent = QLocale::c().toDouble(QString::fromLatin1(arCommand.mid(4)), &lbOk);
        if (lbOk)
            mnBrightness = qRound(ldPercent * 10.0);
    } else {
        lcReply = "?";
    }
    return mbNoPrompt ? lcReply : lcReply + '>';
}

void tcSimGardasoft::reply(QTcpSocket* apSocket, const QByteArray& arBytes)
{
    if (mbSilent || arBytes.isEmpty())
        return;
    // Merging wins over splitting; 0 and 1 both mean no merging.
    if (mnMerge > 1) {
        mpHeldFor = apSocket;
        mcHeld += arBytes;
        if (++mnHeldCount >= mnMerge)
            flushHeld();
        else
            mpMergeTimer->start();
        return;
    }
    if (!mbSplit) {
        apSocket->write(arBytes);
        return;
    }
    // A lone ">" has a half of 0 bytes, so it goes out whole in the delayed part.
    const int lnHalf = arBytes.size() / 2;
    apSocket->write(arBytes.left(lnHalf));
    apSocket->flush();
    // The socket may be deleted during the 20 ms; the guarded pointer is then null.
    QPointer<QTcpSocket> lpSocket(apSocket);
    const QByteArray lcRest = arBytes.mid(lnHalf);
    QTimer::singleShot(20, this, [lpSocket, lcRest] {
        if (lpSocket)
            lpSocket->write(lcRest);
    });
}

void tcSimGardasoft::flushHeld()
{
    mpMergeTimer->stop();
    if (mpHeldFor && !mcHeld.isEmpty())
        mpHeldFor->write(mcHeld);
    mcHeld.clear();
    mnHeldCount = 0;
}
