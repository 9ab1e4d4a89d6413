#include "tcLightingIfaceAdvIllum.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include "tcSerialPort.h"
#include "tcSettings.h"

namespace
{
// A reply without its two-character command echo.
QByteArray withoutEcho(const QByteArray& arReply)
{
    return arReply.mid(2);
}
} // namespace

tcLightingIfaceAdvIllum::tcLightingIfaceAdvIllum(QObject* apParent)
    : tcLightingIface(apParent)
{
    mnBrightnessStep = 4;
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(QStringLiteral("Lighting") + controllerName());
    mrPortName = lpSettings->value(QStringLiteral("Port"), QStringLiteral("COM1")).toString();
    lpSettings->endGroup();
}

tcLightingIfaceAdvIllum::~tcLightingIfaceAdvIllum()
{
    releasePort();
}

QString tcLightingIfaceAdvIllum::controllerName() const
{
    return QStringLiteral("AdvIllum");
}

void tcLightingIfaceAdvIllum::releasePort()
{
    if (!mpPort)
        return;
    mpPort->close();
    delete mpPort;
    mpPort = nullptr;
}

void tcLightingIfaceAdvIllum::open()
{
    close();
    if (mrPortName.isEmpty())
        return;
    markMessage();
    mpPort = new tcSerialPort();
    const QByteArray lcPath = tcSerialPort::devicePath(mrPortName).toLocal8Bit();
    mnOpenResult = mpPort->open(lcPath.constData(), cnBaudRate);
    startTimer(pollPeriodMs());
    if (mnOpenResult != tcSerialPort::eOpenOk) {
        // A half-configured port is not written to; the next tick tries again.
        // The retries run every second, so a failure is logged once until it changes.
        if (mnOpenResult != mnReportedOpenResult)
            qWarning() << "tcLightingIfaceAdvIllum::open" << lcPath << openResultText(mnOpenResult);
        mnReportedOpenResult = mnOpenResult;
        releasePort();
        return;
    }
    mnReportedOpenResult = mnOpenResult;
    queryIdentity();
}

bool tcLightingIfaceAdvIllum::exchange(const char* apCommand, QByteArray& arReply, int anMinBytes)
{
    arReply.clear();
    if (!mpPort)
        return false;
    // A reply that came after its exchange gave up would be taken for the next one.
    mpPort->purge();
    if (mpPort->write(apCommand) != 1) {
        qWarning() << "tcLightingIfaceAdvIllum::exchange" << "cannot write" << apCommand;
        return false;
    }
    const int lnRead = readReply(arReply, anMinBytes);
    if (lnRead < 0) {
        qWarning() << "tcLightingIfaceAdvIllum::exchange" << "read failed for" << apCommand << lnRead;
        arReply.clear();
        return false;
    }
    return !arReply.isEmpty();
}

int tcLightingIfaceAdvIllum::readReply(QByteArray& arReply, int anMinBytes)
{
    QElapsedTimer lcElapsed;
    lcElapsed.start();
    while (arReply.size() < cnReplyMaxBytes) {
        const qint64 lnLeftMs = mnReplyTimeoutMs - lcElapsed.elapsed();
        if (lnLeftMs <= 0)
            break;
        char lcByte = '\0';
        const int lnRead = mpPort->read(&lcByte, 1, int(lnLeftMs));
        if (lnRead < 0)
            return lnRead;
        if (lnRead == 0)
            break;   // time-out
        if (lcByte == ccReplyTerminator && arReply.size() >= anMinBytes)
            return arReply.size();
        arReply.append(lcByte);
    }
    // No terminator in time: what arrived is the reply, without a terminator that
    // came too early (a short binary reply).
    if (arReply.endsWith(ccReplyTerminator))
        arReply.chop(1);
    return arReply.size();
}

void tcLightingIfaceAdvIllum::setReplyTimeoutMs(int anTimeoutMs)
{
    mnReplyTimeoutMs = qMax(1, anTimeoutMs);
}

QString tcLightingIfaceAdvIllum::idPairText(const QByteArray& arIds, int anIndex)
{
    auto code = [&arIds](int anAt) {
        if (anAt < 0 || anAt >= arIds.size())
            return QStringLiteral("??");
        return QStringLiteral("%1").arg(uint(uchar(arIds.at(anAt))), 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("ID2=x%1 ID1=x%2").arg(code(anIndex), code(anIndex + 1));
}

QString tcLightingIfaceAdvIllum::modelTextFromReply(const QByteArray& arReply)
{
    const char lcModel = arReply.isEmpty() ? '\0' : arReply.at(0);
    QString lrName;
    switch (lcModel) {
    case 'C': lrName = QStringLiteral("CS410"); break;
    case 'D': lrName = QStringLiteral("CS420"); break;
    case 'M': lrName = QStringLiteral("MS210"); break;
    case 'N': lrName = QStringLiteral("MS220"); break;
    default: lrName = QStringLiteral("xxxxx"); break;
    }
    return lrName + QLatin1Char(' ') + QString::fromLatin1(arReply.mid(1));
}

void tcLightingIfaceAdvIllum::queryIdentity()
{
    if (!mpPort)
        return;
    QByteArray lcReply;
    if (!exchange("ID", lcReply, 6)) {
        mnOpenResult = -1;
        mbConnected = false;
        emit sig_lightingConnected();
        return;
    }
    const QByteArray lcIds = withoutEcho(lcReply);
    mrOutput1Ids = idPairText(lcIds, 0);
    mrOutput2Ids = idPairText(lcIds, 2);
    exchange("IV", lcReply);
    exchange("IF", lcReply);
    mrModelText = modelTextFromReply(withoutEcho(lcReply));
    exchange("IC", lcReply);
    mbConnected = true;
    emit sig_lightingConnected();
    emit status(tcDeviceStatus::eConnected, tr("Connected to %1").arg(mrPortName));
}

void tcLightingIfaceAdvIllum::readBrightness()
{
    if (!mpPort)
        return;
    QMutexLocker lcLock(&mcExchangeMutex);
    QByteArray lcReply;
    if (!exchange("R0", lcReply))
        return;
    markMessage();
    bool lbOk = false;
    const QByteArray lcTrimmed = lcReply.trimmed();
    const int lnValue = withoutEcho(lcTrimmed).trimmed().toInt(&lbOk);
    // A late reply to another command is no brightness either.
    if (!lbOk || !lcTrimmed.startsWith("R0") || lnValue < cnBrightnessMin || lnValue > cnBrightnessMax) {
        // The controller answered, but not with a brightness: keep the last one.
        qWarning() << "tcLightingIfaceAdvIllum::readBrightness" << "malformed reply" << lcReply;
        return;
    }
    mnBrightness = lnValue;
}

QByteArray tcLightingIfaceAdvIllum::brightnessCommand(int anBrightness)
{
    return QStringLiteral("S0%1").arg(clampBrightness(anBrightness), 4, 10, QLatin1Char('0')).toLatin1();
}

void tcLightingIfaceAdvIllum::writeBrightness(int anBrightness)
{
    if (!mpPort)
        return;
    const QByteArray lcCommand = brightnessCommand(anBrightness);
    qDebug() << "AdvIllum Write: " << lcCommand;
    QByteArray lcReply;
    exchange(lcCommand.constData(), lcReply);
    qDebug() << "AdvIllum Read: " << lcReply;
}

void tcLightingIfaceAdvIllum::close()
{
    mbConnected = false;
    restartTimerAfterClose();
    emit sig_lightingConnected();
    releasePort();
    mnOpenResult = 0;
    emit status(tcDeviceStatus::eDisconnected, tr("Offline"));
}

QString tcLightingIfaceAdvIllum::infoText() const
{
    QString lrText = QStringLiteral("Advanced Illumination<br>");
    lrText += QStringLiteral("Port: %1<br>").arg(mrPortName.toHtmlEscaped());
    if (mnOpenResult == tcSerialPort::eOpenOk) {
        lrText += QStringLiteral("Status: Connected<br>");
        lrText += QStringLiteral("ID Output 1: %1<br>").arg(mrOutput1Ids);
        lrText += QStringLiteral("ID Output 2: %1<br>").arg(mrOutput2Ids);
        lrText += QStringLiteral("Firmware: %1<br>").arg(mrModelText.toHtmlEscaped());
    } else {
        lrText += QStringLiteral("Status: Not Connected<br>");
    }
    return lrText;
}

QString tcLightingIfaceAdvIllum::openResultText(int anResult)
{
    switch (anResult) {
    case 1: return QStringLiteral("Success");
    case 0: return QStringLiteral("Invalid device");
    case -1: return QStringLiteral("Device not found");
    case -2: return QStringLiteral("Error while opening the device");
    case -3: return QStringLiteral("Error while getting port parameters");
    case -4: return QStringLiteral("Speed (baud) not recognized");
    case -5: return QStringLiteral("Error while writing port parameters");
    case -6: return QStringLiteral("Error while writing timeout parameters");
    default: return QString();
    }
}

QString tcLightingIfaceAdvIllum::errorString() const
{
    return openResultText(mnOpenResult);
}
