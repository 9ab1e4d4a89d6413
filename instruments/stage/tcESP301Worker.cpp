/*
 * Gives the base worker the ESP301's dialect: which command parts are queries, which replies fit
 * them, and how to wait until a move has ended. The replies carry no echo, so fitsQuery can tell a
 * stray reply only by its form. pollForComplete picks a wait by its mnemonic, and the position and
 * stop waits poll through pollRound until the goal is reached, a round fails or waitGoesOn ends
 * the loop.
 */
#include "tcESP301Worker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cmath>

namespace {

bool isNumber(const QString &arText)
{
    bool lbOk = false;
    arText.toDouble(&lbOk);
    return lbOk;
}

} // namespace

tcESP301Worker::tcESP301Worker(tpXYCtrlConfig apConfig, int anCtlrIndex)
    : tcXyCtlrWorker(apConfig, anCtlrIndex, "esp301")
{
    mvPollList = QStringList{QStringLiteral("??"), QStringLiteral("1TP?"), QStringLiteral("2TP?"),
                             QStringLiteral("TS?"), QStringLiteral("TE?")};
    // A configured terminator wins; the carriage return is only the fallback for an empty one.
    if (mcTerminator.isEmpty())
        mcTerminator = QStringLiteral("\r");
    mbJoinedReplies = true;
}

bool tcESP301Worker::isQuery(const QString &arPart)
{
    return arPart.contains(QLatin1Char('?'));
}

void tcESP301Worker::clearErrors()
{
    clearErrorsWith(QStringLiteral("TB?"), 0);
}

bool tcESP301Worker::isErrorFree(const QString &arReply) const
{
    return arReply.startsWith(QLatin1Char('0'));
}

bool tcESP301Worker::fitsQuery(const QString &arQuery, const QString &arReply) const
{
    // The reply carries only the value: its form follows the query's mnemonic.
    static const QRegularExpression cvQuery(QStringLiteral("^\\s*[12]?([A-Za-z]{2})\\s*\\?\\s*$"));
    static const QRegularExpression cvErrorLine(QStringLiteral("^\\d+\\s*,\\s*\\d+\\s*,"));
    const QRegularExpressionMatch lcMatch = cvQuery.match(arQuery);
    if (!lcMatch.hasMatch())
        return true;
    const QString lcMnemonic = lcMatch.captured(1).toUpper();
    if (lcMnemonic == QLatin1String("TP") || lcMnemonic == QLatin1String("BA") || lcMnemonic == QLatin1String("VA"))
        return isNumber(arReply);
    if (lcMnemonic == QLatin1String("MD") || lcMnemonic == QLatin1String("MO"))
        return arReply == QLatin1String("0") || arReply == QLatin1String("1");
    if (lcMnemonic == QLatin1String("TE")) {
        bool lbOk = false;
        arReply.toInt(&lbOk);
        return lbOk;
    }
    if (lcMnemonic == QLatin1String("TB"))
        return arReply.contains(cvErrorLine);
    // The characters '0' to '?' differ only in their low four bits; anything outside that range is
    // refused.
    if (lcMnemonic == QLatin1String("TS"))
        return arReply.size() == 1 && arReply.at(0).unicode() >= 0x30 && arReply.at(0).unicode() <= 0x3f;   // one status byte
    // Texts (version, stage identity): anything but a bare number, which is a stray value.
    return !isNumber(arReply);
}

void tcESP301Worker::pollForComplete(int anChannel, QString arWait)
{
    const QString lcWait = waitMnemonic(anChannel, arWait);
    const QString lcChannel = QString::number(anChannel);
    if (lcWait.startsWith(QLatin1String("WS")))
        waitStopped(lcChannel, arWait);
    else if (lcWait.startsWith(QLatin1String("WP")))
        waitPosition(lcChannel, arWait);
    else if (lcWait.startsWith(QLatin1String("WT")))
        waitTime(arWait, QStringLiteral("TE?"));
}

void tcESP301Worker::waitStopped(const QString &arChannel, const QString &arWait)
{
    QElapsedTimer lcStart;
    lcStart.start();
    const int lnChannel = arChannel.toInt();
    emit motorOn(lnChannel, true);
    const QStringList lvQueries{arChannel + QStringLiteral("TP?"), arChannel + QStringLiteral("MD?")};
    // Even rounds ask for the position and odd rounds for MD, so positions are still reported
    // while the stage moves. An invalid reply also advances i, so the next round asks the other
    // query.
    for (int i = 0; waitGoesOn(lcStart); ++i) {
        const QString &lrQuery = lvQueries.at(i % 2);
        QString lcReply;
        bool lbValid = false;
        if (!pollRound(lrQuery, lcReply, &lbValid))
            return;
        if (!lbValid)
            continue;
        emit ioStatus(lnChannel, lrQuery, lcReply, 1);
        if (lrQuery.endsWith(QLatin1String("MD?")) && lcReply.startsWith(QLatin1Char('1')))
            return;
    }
    // Reached only when waitGoesOn ends the loop; the returns above skip the time check.
    failIfTimedOut(lcStart, arWait);
}

// Watches the position itself instead of MD: for a wait of 5 the loop ends once a valid reply lies
// closer to 5 than mnPositionTolerance. An invalid reply just costs a round.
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
        QString lcReply;
        bool lbValid = false;
        if (!pollRound(lcQuery, lcReply, &lbValid))
            return;
        bool lbOk = false;
        const double lnPos = lcReply.toDouble(&lbOk);
        if (lbValid && lbOk && std::fabs(lnPos - lnTarget) < mnPositionTolerance)
            return;
    }
    failIfTimedOut(lcStart, arWait);
}
