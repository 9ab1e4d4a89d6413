#include "tcESP301Worker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <cmath>

namespace {

constexpr int cnPollGapMs = 100;
constexpr int cnMaxClearRounds = 100;

} // namespace

tcESP301Worker::tcESP301Worker(tpXYCtrlConfig apConfig, int anCtlrIndex)
    : tcXyCtlrWorker(apConfig, anCtlrIndex, "esp301")
{
    mvPollList = QStringList{QStringLiteral("??"), QStringLiteral("1TP?"), QStringLiteral("2TP?"),
                             QStringLiteral("TS?"), QStringLiteral("TE?")};
    if (mcTerminator.isEmpty())
        mcTerminator = QStringLiteral("\r");
}

bool tcESP301Worker::isQuery(const QString &arPart)
{
    return arPart.contains(QLatin1Char('?'));
}

bool tcESP301Worker::writeQuery(const QString &arQuery)
{
    const int lnResult = writeRaw(arQuery);
    if (lnResult < 1) {
        failAndClose(tr("%1:%2 - error %3").arg(QStringLiteral("tcESP301Worker::pollForComplete"), arQuery).arg(lnResult));
        return false;
    }
    return true;
}

void tcESP301Worker::clearErrors()
{
    for (int lnRound = 0; lnRound < cnMaxClearRounds && isRunning(); ++lnRound) {
        if (writeRaw(QStringLiteral("TB?")) < 1) {
            qWarning() << "tcESP301Worker::clearErrors" << "Unable to write to device!";
            return;
        }
        bool lbValid = false;
        const QString lcReply = readResponse(mnReadTimeoutMs, &lbValid);
        if (!lbValid) {
            if (lcReply != QLatin1String("TIMEOUT"))
                failAndClose(lcReply);
            return;
        }
        emit ioStatus(0, QStringLiteral("TB?"), lcReply, 1);
        if (lcReply.startsWith(QLatin1Char('0')))
            return;
    }
    qWarning() << "tcESP301Worker::clearErrors" << "Errors still reported after" << cnMaxClearRounds << "queries";
}

void tcESP301Worker::pollForComplete(int anChannel, QString arWait)
{
    QUOR_DEBUG(2) << "tcESP301Worker::pollForComplete" << anChannel << arWait;
    if (anChannel == -1) {
        QUOR_DEBUG(0) << "tcESP301Worker::pollForComplete" << "Channel =" << anChannel;
        return;
    }
    if (arWait.size() <= 1) {
        QUOR_DEBUG(0) << "tcESP301Worker::pollForComplete" << arWait << "is too short";
        return;
    }
    QString lcWait = arWait;
    if (lcWait.startsWith(QLatin1Char('1')) || lcWait.startsWith(QLatin1Char('2')))
        lcWait.remove(0, 1);
    const QString lcChannel = QString::number(anChannel);
    if (lcWait.startsWith(QLatin1String("WS")))
        waitStopped(lcChannel, arWait);
    else if (lcWait.startsWith(QLatin1String("WP")))
        waitPosition(lcChannel, arWait);
    else if (lcWait.startsWith(QLatin1String("WT")))
        waitTime(arWait);
}

void tcESP301Worker::waitStopped(const QString &arChannel, const QString &arWait)
{
    QElapsedTimer lcStart;
    lcStart.start();
    const int lnChannel = arChannel.toInt();
    emit motorOn(lnChannel, true);
    const QStringList lvQueries{arChannel + QStringLiteral("TP?"), arChannel + QStringLiteral("MD?")};
    for (int i = 0; waitGoesOn(lcStart); ++i) {
        const QString &lrQuery = lvQueries.at(i % 2);
        if (!writeQuery(lrQuery))
            return;
        if (!pause(cnPollGapMs))
            return;
        bool lbValid = false;
        const QString lcReply = readResponse(mnReadTimeoutMs, &lbValid);
        if (!lbValid)
            continue;
        emit ioStatus(lnChannel, lrQuery, lcReply, 1);
        if (lrQuery.endsWith(QLatin1String("MD?")) && lcReply.startsWith(QLatin1Char('1')))
            return;
    }
    if (waitTimedOut(lcStart))
        failAndClose(tr("Timeout waiting for command complete (%1)").arg(arWait));
}

void tcESP301Worker::waitPosition(const QString &arChannel, const QString &arWait)
{
    double lnTarget = 0;
    if (!waitNumber(arWait, lnTarget)) {
        QUOR_DEBUG(0) << "Unable to parse desired position to WP command" << arWait;
        return;
    }
    QElapsedTimer lcStart;
    lcStart.start();
    emit motorOn(arChannel.toInt(), true);
    const QString lcQuery = arChannel + QStringLiteral("TP?");
    while (waitGoesOn(lcStart)) {
        if (!writeQuery(lcQuery))
            return;
        if (!pause(cnPollGapMs))
            return;
        bool lbValid = false;
        const QString lcReply = readResponse(mnReadTimeoutMs, &lbValid);
        bool lbOk = false;
        const double lnPos = lcReply.toDouble(&lbOk);
        if (lbValid && lbOk && std::fabs(lnPos - lnTarget) < mnPositionTolerance)
            return;
    }
    if (waitTimedOut(lcStart))
        failAndClose(tr("Timeout waiting for command complete (%1)").arg(arWait));
}

void tcESP301Worker::waitTime(const QString &arWait)
{
    double lnMs = 0;
    if (!waitNumber(arWait, lnMs) || lnMs < 0) {
        QUOR_DEBUG(0) << "Unable to parse desired position to WP command" << arWait;
        return;
    }
    QElapsedTimer lcStart;
    lcStart.start();
    if (!pause(static_cast<int>(qMin(lnMs, 3.6e6)) + 5))
        return;
    while (waitGoesOn(lcStart)) {
        if (!writeQuery(QStringLiteral("TE?")))
            return;
        bool lbValid = false;
        const QString lcReply = readResponse(mnReadTimeoutMs, &lbValid);
        if (!lbValid)
            continue;
        if (!lcReply.startsWith(QLatin1Char('0')))
            emit error(tr("Controller error code %1").arg(lcReply.trimmed()));
        return;
    }
    if (waitTimedOut(lcStart))
        failAndClose(tr("Timeout waiting for command complete (%1)").arg(arWait));
}
