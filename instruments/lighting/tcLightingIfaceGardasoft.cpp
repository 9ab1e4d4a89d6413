/*
 * Drives a lighting controller over TCP with text commands ending in CR LF, whose replies end in
 * '>'. A new connection runs a start-up sequence in which each reply releases the next command:
 * version, current limit, status, and finally the brightness just read, sent back. Until that
 * ends, polls send nothing; afterwards they request the status. mnCmdIndex decides how the next
 * reply is read, mnCmdsInFlight counts commands without a reply, and close() resets the count and
 * the sequence along with the socket.
 */
#include "tcLightingIfaceGardasoft.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTcpSocket>
#include <cmath>

#include "tcSettings.h"

namespace
{
const int cnMaxCurrentRatingMilliAmps = 350;
// With this many replies outstanding writeBrightness() drops its command, so a burst of changes
// cannot pile up at a slow controller.
const int cnMaxCmdsInFlight = 2;
} // namespace

tcLightingIfaceGardasoft::tcLightingIfaceGardasoft(QObject* apParent)
    : tcLightingIface(apParent)
{
    mnBrightnessStep = 1;
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(QStringLiteral("Lighting") + controllerName());
    mrIpAddress = decimalAddress(lpSettings->value(QStringLiteral("IP"), QString()).toString());
    mnCurrentRating = lpSettings->value(QStringLiteral("CurrentRating"), 350).toInt();
    lpSettings->endGroup();
    if (mnCurrentRating < 0 || mnCurrentRating > cnMaxCurrentRatingMilliAmps)
        qWarning() << "tcLightingIfaceGardasoft::tcLightingIfaceGardasoft" << "CurrentRating" << mnCurrentRating
                   << "mA is outside 0 ..." << cnMaxCurrentRatingMilliAmps;
}

tcLightingIfaceGardasoft::~tcLightingIfaceGardasoft()
{
    // The owner normally closes first; a socket left over must not outlive us.
    detachSocket();
}

QString tcLightingIfaceGardasoft::decimalAddress(const QString& arText)
{
    const QString lcText = arText.trimmed();
    // Nothing but dots and blanks counts as no address, and open() then does not try to connect.
    if (lcText.contains(QRegularExpression(QStringLiteral("^[.\\s]*$"))))
        return QString();
    const QStringList lvParts = lcText.split(QLatin1Char('.'));
    if (lvParts.size() != 4)
        return lcText;
    QStringList lvOctets;
    static const QRegularExpression cvOctet(QStringLiteral("^[0-9]{1,3}$"));
    for (const QString& lrPart : lvParts) {
        const QString lcPart = lrPart.trimmed();
        if (!cvOctet.match(lcPart).hasMatch() || lcPart.toInt() > 255)
            return lcText;
        lvOctets << QString::number(lcPart.toInt());
    }
    return lvOctets.join(QLatin1Char('.'));
}

QString tcLightingIfaceGardasoft::controllerName() const
{
    return QStringLiteral("Gardasoft");
}

QString tcLightingIfaceGardasoft::formatNumber(double adValue)
{
    // Three significant digits, zero-padded to four characters: 50 gives "0050", 12.5 gives
    // "12.5", 100 gives "0100". That is enough for every tenth from 0 to 100 without rounding.
    return QStringLiteral("%1").arg(adValue, 4, 'g', 3, QLatin1Char('0'));
}

QByteArray tcLightingIfaceGardasoft::brightnessCommand(int anBrightness)
{
    // Tenths become percent: 505 is sent as "RS1,50.5".
    return QStringLiteral("RS1,%1\r\n").arg(formatNumber(clampBrightness(anBrightness) / 10.0)).toLatin1();
}

QByteArray tcLightingIfaceGardasoft::currentLimitCommand(int anCurrentMilliAmps)
{
    // Milliamps become amps: 350 is sent as "VL1,0,0.35".
    return QStringLiteral("VL1,0,%1\r\n").arg(formatNumber(anCurrentMilliAmps / 1000.0)).toLatin1();
}

int tcLightingIfaceGardasoft::brightnessFromStatus(const QString& arReply)
{
    QString lrText = arReply;
    if (lrText.startsWith(QLatin1String("ST")))
        lrText.remove(0, 2);
    const QStringList lvFields = lrText.trimmed().split(QLatin1Char(','));
    // Starts at the second field; the first is not searched. "ST1,S12.57" loses its "ST", splits
    // into "1" and "S12.57", and yields 125.
    for (int i = 1; i < lvFields.size(); ++i) {
        const QString lrField = lvFields.at(i).trimmed();
        if (!lrField.startsWith(QLatin1Char('S')))
            continue;
        bool lbOk = false;
        // The C locale reads a decimal point whatever the user's language is.
        const double ldPercent = QLocale::c().toDouble(lrField.mid(1), &lbOk);
        // The first field starting with 'S' decides: if it is unreadable, the result is unknown
        // and later fields are not tried. The finite check also keeps infinities and NaN away from
        // the conversion to int.
        if (!lbOk || !std::isfinite(ldPercent))
            return cnBrightnessUnknown;
        // Tenths of a percent, truncated; compared before the conversion to int.
        const double ldTenths = std::trunc(ldPercent * 10.0);
        if (ldTenths < cnBrightnessMin || ldTenths > cnBrightnessMax)
            return cnBrightnessUnknown;
        return int(ldTenths);
    }
    return cnBrightnessUnknown;
}

void tcLightingIfaceGardasoft::open()
{
    // Also discards a socket that is still connecting, so at most one attempt is under way.
    close();
    if (mrIpAddress.isEmpty())
        return;
    markMessage();
    // Cleared by a new attempt rather than by close(), so errorString() can still explain the last
    // failure after the socket is gone.
    mrErrorText.clear();
    mpSocket = new QTcpSocket();
    // All signals are connected before connectToHost(), so nothing that happens during the attempt
    // is missed.
    connect(mpSocket, &QTcpSocket::connected, this, &tcLightingIfaceGardasoft::slot_socketConnected);
    connect(mpSocket, &QTcpSocket::disconnected, this, &tcLightingIfaceGardasoft::slot_socketDisconnected);
    connect(mpSocket, &QTcpSocket::errorOccurred, this, &tcLightingIfaceGardasoft::slot_socketError);
    connect(mpSocket, &QTcpSocket::readyRead, this, &tcLightingIfaceGardasoft::slot_socketReadyRead);
    connect(mpSocket, &QTcpSocket::stateChanged, this, &tcLightingIfaceGardasoft::slot_stateChanged);
    const QString lrMsg = tr("Connecting to %1:%2 ...").arg(mrIpAddress).arg(mnPort);
    emit status(tcDeviceStatus::eConnecting, lrMsg);
    QUOR_DEBUG(1).noquote() << lrMsg;
    // Serves as the connection time-out: if the socket is not connected by then, the tick calls
    // open() again, provided the device is enabled.
    startTimer(silenceLimitMs());
    mpSocket->connectToHost(mrIpAddress, mnPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void tcLightingIfaceGardasoft::slot_socketConnected()
{
    qDebug() << "tcLightingIfaceGardasoft::slot_socketConnected()";
    mbConnected = true;
    emit sig_lightingConnected();
    emit status(tcDeviceStatus::eConnected, tr("Connected to %1:%2 ...").arg(mrIpAddress).arg(mnPort));
    // Changes from the connection time-out to the poll period.
    startTimer(pollPeriodMs());
    // While this is set readBrightness() returns at once. A poll in between would change
    // mnCmdIndex, and the sequence would take the next reply for the wrong step.
    mbInitRunning = true;
    mnCmdIndex = eCmdVersion;
    writeCurrCmd();
}

bool tcLightingIfaceGardasoft::sendCommand(const QByteArray& arCommand)
{
    if (!mpSocket) {
        qWarning() << "tcLightingIfaceGardasoft::writeCurrCmd" << "Socket dissapeared on me!" << arCommand;
        return false;
    }
    // Lowered again in slot_socketReadyRead(), once for each '>' received.
    ++mnCmdsInFlight;
    mpSocket->write(arCommand);
    return true;
}

void tcLightingIfaceGardasoft::writeCurrCmd()
{
    switch (mnCmdIndex) {
    case eCmdVersion:
        QUOR_DEBUG(1) << "Gardasoft write: " << "VR";
        sendCommand(QByteArrayLiteral("VR\r\n"));
        break;
    case eCmdCurrentLimit: {
        const QByteArray lcCommand = currentLimitCommand(mnCurrentRating);
        QUOR_DEBUG(1) << "Gardasoft write: " << lcCommand;
        sendCommand(lcCommand);
        break;
    }
    case eCmdStatus:
        QUOR_DEBUG(2) << "Gardasoft write: " << "ST";
        sendCommand(QByteArrayLiteral("ST\r\n"));
        break;
    case eCmdBrightness:
        if (mnBrightness == cnBrightnessUnknown) {
            // The status held no brightness: there is nothing to send back, so the
            // start-up ends here.
            qWarning() << "tcLightingIfaceGardasoft::writeCurrCmd" << "no brightness read; start-up ends without RS1";
            mbInitRunning = false;
            break;
        }
        writeBrightness(mnBrightness);
        break;
    default:
        break;
    }
}

void tcLightingIfaceGardasoft::slot_socketReadyRead()
{
    if (!mpSocket)
        return;
    const QByteArray lcData = mpSocket->readAll();
    if (lcData.isEmpty())
        return;
    markMessage();
    mcPending += lcData;
    // TCP may split a reply or merge several: every '>' ends one whole reply.
    int lnEnd = 0;
    // The socket is tested on every pass because handling a reply emits signals, and a receiver
    // may call close(). Of "A>B>C", A and B are handled and C waits for more data.
    while (mpSocket && (lnEnd = mcPending.indexOf('>')) >= 0) {
        const QString lrReply = QString::fromLatin1(mcPending.constData(), lnEnd).trimmed();
        // Taken out before it is handled, so the buffer is already consistent if handling ends in
        // close().
        mcPending.remove(0, lnEnd + 1);
        // A '>' that no command asked for must not take the count below zero.
        if (mnCmdsInFlight > 0)
            --mnCmdsInFlight;
        QUOR_DEBUG(1) << lrReply;
        handleReply(lrReply);
    }
    // What is left here holds no '>', so the limit keeps a peer that never ends a reply from
    // growing the buffer without bound.
    if (mcPending.size() > cnMaxPendingBytes) {
        qWarning() << "tcLightingIfaceGardasoft::slot_socketReadyRead" << "dropping" << mcPending.size()
                   << "bytes without a reply end";
        mcPending.clear();
    }
}

void tcLightingIfaceGardasoft::handleReply(const QString& arReply)
{
    // The reply is interpreted by mnCmdIndex, not by its text. During start-up the index has to
    // advance before writeCurrCmd(), which picks the command by it; afterwards it stays where the
    // last request put it.
    switch (mnCmdIndex) {
    case eCmdVersion:
        parseVersion(arReply);
        if (mbInitRunning) {
            mnCmdIndex = eCmdCurrentLimit;
            writeCurrCmd();
        }
        break;
    case eCmdCurrentLimit:
        // The reply's text is not examined; its arrival releases the status request.
        if (mbInitRunning) {
            mnCmdIndex = eCmdStatus;
            writeCurrCmd();
        }
        break;
    case eCmdStatus:
        parseStatus(arReply);
        if (mbInitRunning) {
            mnCmdIndex = eCmdBrightness;
            writeCurrCmd();
        }
        break;
    case eCmdBrightness:
        // The last reply of the start-up: from now on polls may send their status requests.
        if (mbInitRunning)
            mbInitRunning = false;
        break;
    default:
        break;
    }
}

void tcLightingIfaceGardasoft::parseVersion(const QString& arReply)
{
    // Drops the echoed command: "VR 1.2" gives "1.2". A reply without the echo is kept whole.
    mrFirmware = arReply.startsWith(QLatin1String("VR")) ? arReply.mid(2).trimmed() : arReply;
}

void tcLightingIfaceGardasoft::parseStatus(const QString& arReply)
{
    const int lnBrightness = brightnessFromStatus(arReply);
    if (lnBrightness == cnBrightnessUnknown)
        return;
    // mnBrightness survives a close, so after a reconnect the reading may equal the old value. It
    // is reported during start-up all the same, and later only when it changes.
    if (mbInitRunning || lnBrightness != mnBrightness) {
        mnBrightness = lnBrightness;
        emit sig_lightingCtrlBrightness_changed(lnBrightness);
    }
}

void tcLightingIfaceGardasoft::readBrightness()
{
    if (mbInitRunning)
        return;
    if (mnCmdsInFlight > 0)
        qDebug() << "tcLightingIfaceGardasoft::readBrightness" << "mnCmdsInFlight=" << mnCmdsInFlight;
    mnCmdIndex = eCmdStatus;
    writeCurrCmd();
}

void tcLightingIfaceGardasoft::writeBrightness(int anBrightness)
{
    mnCmdIndex = eCmdBrightness;
    const QByteArray lcCommand = brightnessCommand(anBrightness);
    if (mnCmdsInFlight >= cnMaxCmdsInFlight) {
        qWarning() << "tcLightingIfaceGardasoft::writeBrightness" << "Not sending command " << lcCommand << " -- "
                   << "mnCmdsInFlight=" << mnCmdsInFlight;
        return;
    }
    // Nothing is written before the connection stands: the start-up sequence
    // expects its own replies first.
    if (!mpSocket || mpSocket->state() != QAbstractSocket::ConnectedState)
        return;
    ++mnCmdsInFlight;
    qDebug() << "Gardasoft write: " << lcCommand;
    mpSocket->write(lcCommand);
}

void tcLightingIfaceGardasoft::detachSocket()
{
    QTcpSocket* lpSocket = mpSocket;
    // Cleared first, so anything that runs from here on sees no socket. Without a socket the call
    // does nothing, which lets the destructor make it after a normal close().
    mpSocket = nullptr;
    if (!lpSocket)
        return;
    // Disconnect first so that closing cannot call back into us; the socket may be
    // inside one of its own signals, so it is deleted later.
    disconnect(lpSocket, nullptr, this, nullptr);
    if (lpSocket->state() == QAbstractSocket::ConnectedState)
        lpSocket->close();
    lpSocket->deleteLater();
}

void tcLightingIfaceGardasoft::close()
{
    // Without a socket there is nothing to report, so a repeated close emits no status and leaves
    // the timer alone.
    if (!mpSocket)
        return;
    mbConnected = false;
    // Replies still owed by the old connection will not come, and counting them would block
    // brightness writes on the next one.
    mnCmdsInFlight = 0;
    mbInitRunning = false;
    // Half a reply from this connection must not be joined to the first reply of the next.
    mcPending.clear();
    restartTimerAfterClose();
    QUOR_DEBUG(1).noquote() << "Closing socket... state =" << socketStateText(mpSocket->state());
    emit status(tcDeviceStatus::eDisconnected, tr("Disconnected"));
    detachSocket();
}

void tcLightingIfaceGardasoft::slot_socketDisconnected()
{
    qDebug() << "tcLightingIfaceGardasoft::slot_socketDisconnected()";
    close();
    // close() does not emit this signal itself. It is sent afterwards, when isConnected() already
    // returns false.
    emit sig_lightingConnected();
}

void tcLightingIfaceGardasoft::slot_socketError(QAbstractSocket::SocketError /*aeError*/)
{
    // Copied before close() gives up the socket.
    if (mpSocket)
        mrErrorText = mpSocket->errorString();
    qWarning() << "tcLightingIfaceGardasoft::slot_socketError"
               << "tcLightingIfaceGardasoft::slot_socketError() " << mrErrorText;
    close();
    emit sig_lightingConnected();
}

void tcLightingIfaceGardasoft::slot_stateChanged(QAbstractSocket::SocketState socketState)
{
    QUOR_DEBUG(1).noquote() << "Socket state changed to" << socketStateText(socketState);
}

QString tcLightingIfaceGardasoft::infoText() const
{
    QString lrText = QStringLiteral("Gardasoft<br>");
    lrText += QStringLiteral("IP: %1<br>").arg(mrIpAddress.toHtmlEscaped());
    if (mbConnected) {
        lrText += QStringLiteral("Status: Connected<br>");
        lrText += QStringLiteral("Firmware: %1<br>").arg(mrFirmware.toHtmlEscaped());
    } else {
        // Between a close and the next attempt there is no socket, which is shown as unconnected.
        const QAbstractSocket::SocketState leState = mpSocket ? mpSocket->state() : QAbstractSocket::UnconnectedState;
        lrText += QStringLiteral("Status: %1<br>").arg(socketStateText(leState));
    }
    return lrText;
}

QString tcLightingIfaceGardasoft::errorString() const
{
    return mrErrorText;
}
