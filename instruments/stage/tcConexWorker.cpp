/*
 * Adapts the general stage worker to controllers that are addressed as 1 on the wire, while
 * signals carry the channel ctlrIndex() + 1. Outgoing commands are readdressed, and replies are
 * checked against the query they should answer. A wait command goes through pollForComplete(),
 * which picks a loop that polls until the stage is ready or in position, a poll round fails, or
 * waitGoesOn() ends it.
 */
#include "tcConexWorker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cmath>

namespace {

constexpr int cnReadyFirst = 0x32;
constexpr int cnReadyLast = 0x38;

const char *workerName(int anIndex)
{
    return anIndex == 0 ? "conex_0w" : "conex_1w";
}

} // namespace

tcConexWorker::tcConexWorker(tpXYCtrlConfig apConfig, int anCtlrIndex)
    : tcXyCtlrWorker(apConfig, anCtlrIndex, workerName(anCtlrIndex))
{
    mvPollList = QStringList{QStringLiteral("??"), QStringLiteral("1TP"), QStringLiteral("1TS"), QStringLiteral("1TE")};
    // A terminator already set when this body runs is kept; CR LF is only the fallback.
    if (mcTerminator.isEmpty())
        mcTerminator = QStringLiteral("\r\n");
}

int tcConexWorker::writeCommand(QString arCmd)
{
    // Only the leading address changes: "2PA5" goes out as "1PA5". The channel is not lost, since
    // ctlrIndex() still tells it.
    if (arCmd.startsWith(QLatin1Char('2')))
        arCmd[0] = QLatin1Char('1');
    return tcXyCtlrWorker::writeCommand(arCmd);
}

bool tcConexWorker::isQuery(const QString &arPart)
{
    static const QRegularExpression cvQuery(QStringLiteral("TB|TE|TH|TP|TS|VA|VE|ZT|\\?"));
    return arPart.contains(cvQuery);
}

int tcConexWorker::reportChannel(int) const
{
    return ctlrIndex() + 1;
}

bool tcConexWorker::isReadyState(const QString &arReply)
{
    if (arReply.size() < 2)
        return false;
    bool lbOk = false;
    // The state is the last two characters, read as hexadecimal: "1TS000033" gives 0x33, inside
    // the range, and "1TS000028" gives 0x28, outside it.
    const int lnState = arReply.right(2).toInt(&lbOk, 16);
    return lbOk && lnState >= cnReadyFirst && lnState <= cnReadyLast;
}

void tcConexWorker::clearErrors()
{
    clearErrorsWith(QStringLiteral("1TE"), ctlrIndex());
}

bool tcConexWorker::isErrorFree(const QString &arReply) const
{
    return arReply.endsWith(QLatin1Char('@'));
}

bool tcConexWorker::fitsQuery(const QString &arQuery, const QString &arReply) const
{
    // A reply echoes the query's address and mnemonic; the value after it has the
    // query's form.
    static const QRegularExpression cvQuery(QStringLiteral("^\\s*(1[A-Za-z]{2})"));
    static const QRegularExpression cvState(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    const QRegularExpressionMatch lcMatch = cvQuery.match(arQuery);
    if (!lcMatch.hasMatch())
        return true;
    const QString lcEcho = lcMatch.captured(1).toUpper();
    if (!arReply.startsWith(lcEcho, Qt::CaseInsensitive))
        return false;
    const QString lcValue = arReply.mid(lcEcho.size());
    const QString lcMnemonic = lcEcho.mid(1);
    const bool lbAsks = arQuery.contains(QLatin1Char('?')) || lcMnemonic == QLatin1String("TP") || lcMnemonic == QLatin1String("TS")
                        || lcMnemonic == QLatin1String("TE");
    if (!lbAsks)
        return true;
    if (lcMnemonic == QLatin1String("TP") || lcMnemonic == QLatin1String("VA") || lcMnemonic == QLatin1String("BA")) {
        bool lbOk = false;
        // remove() edits in place, hence the copy. For "1TP" the reply "1TP12.5" leaves "12.5" and
        // fits, while "1TP" alone leaves an empty value and does not.
        QString(lcValue).remove(QLatin1Char('?')).toDouble(&lbOk);
        return lbOk;
    }
    if (lcMnemonic == QLatin1String("TS"))
        return lcValue.contains(cvState);
    if (lcMnemonic == QLatin1String("TE"))
        return lcValue.size() == 1;
    return true;
}

void tcConexWorker::pollForComplete(int anChannel, QString arWait)
{
    const QString lcWait = waitMnemonic(anChannel, arWait);
    if (lcWait.startsWith(QLatin1String("WS")))
        waitStopped(arWait);
    else if (lcWait.startsWith(QLatin1String("WP")))
        waitPosition(arWait);
    else if (lcWait.startsWith(QLatin1String("WT")))
        waitTime(arWait, QStringLiteral("1TE"));
}

void tcConexWorker::waitStopped(const QString &arWait)
{
    QElapsedTimer lcStart;
    lcStart.start();
    const int lnChannel = ctlrIndex() + 1;
    emit motorOn(lnChannel, true);
    // The index also advances after an invalid reply, so one unanswered query does not hold up the
    // others. With the constructor's list, the state is asked in every fourth round.
    for (int i = 0; waitGoesOn(lcStart); ++i) {
        const QString &lrQuery = mvPollList.at(i % mvPollList.size());
        QString lcReply;
        bool lbValid = false;
        if (!pollRound(lrQuery, lcReply, &lbValid))
            return;
        if (!lbValid)
            continue;
        if (!lrQuery.startsWith(QLatin1String("??")))
            emit ioStatus(lnChannel, lrQuery, lcReply, 1);
        if (lrQuery.contains(QLatin1String("TS")) && isReadyState(lcReply))
            return;
    }
    // Reached only when waitGoesOn() ends the loop; a ready state or a failed round has returned
    // before.
    failIfTimedOut(lcStart, arWait);
}

void tcConexWorker::waitPosition(const QString &arWait)
{
    double lnTarget = 0;
    if (!waitNumber(arWait, lnTarget)) {
        QUOR_DEBUG(0) << "Unable to parse desired position to WP command" << arWait;
        return;
    }
    QElapsedTimer lcStart;
    lcStart.start();
    const int lnChannel = ctlrIndex() + 1;
    emit motorOn(lnChannel, true);
    static const QRegularExpression cvEcho(QStringLiteral("^[12][A-Za-z]{2}\\?*"));
    while (waitGoesOn(lcStart)) {
        QString lcReply;
        bool lbValid = false;
        if (!pollRound(QStringLiteral("1TP"), lcReply, &lbValid))
            return;
        if (!lbValid)
            continue;
        emit ioStatus(lnChannel, QStringLiteral("1TP"), lcReply, 1);
        bool lbOk = false;
        // The echo must go before the conversion: "1TP12.5" becomes "12.5", whereas the whole
        // reply is no number.
        const double lnPos = QString(lcReply).remove(cvEcho).toDouble(&lbOk);
        // The comparison is strict, so a distance equal to the tolerance keeps polling, and a
        // tolerance of 0 could never be met.
        if (lbOk && std::fabs(lnPos - lnTarget) < mnPositionTolerance)
            return;
    }
    failIfTimedOut(lcStart, arWait);
}
