/*
 * Holds the serial conversation with one controller port on a pool thread. writeCommand queues
 * lines from other threads; runMethod takes the whole queue as one batch, or the poll list when
 * nothing is queued and its period is over, and hands each line to processLine, which sends it and
 * emits ioStatus for its parts. The queue and the two run flags are changed under mcQueueMutex,
 * and mcWakeUp cuts the sleeps short. In processLine a failed write, or a failed read other than a
 * timeout, closes the port; the loop then opens it again.
 */
#include "tcXyCtlrWorker.h"

#include "tcSerialPort.h"
#include "utilities.h"
#include "tnThreadSanitizer.h"

#include <QDebug>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

constexpr int cnIdleWaitMs = 100;
constexpr int cnRetryOpenMs = 500;
constexpr int cnDrainTimeoutMs = 1000;
constexpr unsigned cnDrainChunk = 32;
constexpr unsigned cnMaxReply = 128;
// purgeInput tests this limit before each chunk of up to 32 bytes, so one call drops 4095 + 32 =
// 4127 bytes at the most.
constexpr int cnMaxPurge = 4096;
constexpr int cnReadErrorNoPort = -4;
constexpr int cnMaxClearRounds = 100;
constexpr int cnPollGapMs = 100;
constexpr int cnDrainReadMs = 30;   // the "??" drain: what has come, not a reply

std::atomic<int> gnLiveWorkers{0};

} // namespace

tcXyCtlrWorker::tcXyCtlrWorker(tpXYCtrlConfig apConfig, int anCtlrIndex, const char *apName)
    : tcDebugSource(apName)
    , mpConfig(apConfig)
    , mnCtlrIndex(anCtlrIndex)
    , mnBaud(apConfig->mnBaud)
{
    ++gnLiveWorkers;
    // The pool would otherwise delete the worker after run, while run itself ends by posting
    // deleteLater.
    setAutoDelete(false);
    // Each worker keeps its own copy of its port, the rate and the terminator:
    // a stopped worker may still be finishing while the settings change them.
    mbIndexValid = mnCtlrIndex >= 0 && mnCtlrIndex < apConfig->mvPorts.size();
    if (mbIndexValid)
        mcPortName = apConfig->mvPorts.at(mnCtlrIndex);
    mcTerminator = apConfig->mcTerminator;
    tcDebugSource::setDebugLevel(apConfig->mnDebugLevel);
    QUOR_DEBUG(1) << "tcXyCtlrWorker::tcXyCtlrWorker" << name();
}

tcXyCtlrWorker::~tcXyCtlrWorker()
{
    --gnLiveWorkers;
}

int tcXyCtlrWorker::liveCount()
{
    return gnLiveWorkers;
}

void tcXyCtlrWorker::run()
{
    tnThreadSanitizer::acquire(this);
    QThread::currentThread()->setObjectName(QStringLiteral("xyWorker%1").arg(mnCtlrIndex));
    if (!mbStopped)
        start();
    tnThreadSanitizer::release(this);   // deleted in the thread it belongs to
    // Stays the last step: the owning thread may delete the worker while this thread is still
    // here.
    deleteLater();
}

void tcXyCtlrWorker::start()
{
    QUOR_DEBUG(0) << "tcXyCtlrWorker::start" << mnCtlrIndex;
    {
        std::lock_guard<std::mutex> lcLock(mcQueueMutex);
        // Tested again under the lock: a stop after the test in run would otherwise be undone by
        // setting mbRunning.
        if (mbStopped)
            return;
        mbRunning = true;
    }
    runMethod();
}

void tcXyCtlrWorker::stop()
{
    QUOR_DEBUG(0) << "tcXyCtlrWorker::stop" << mnCtlrIndex;
    // Sent before the lock is taken, so a directly connected slot may call writeCommand without a
    // deadlock. stop does not wait for the thread to finish.
    emit connected(false);
    std::lock_guard<std::mutex> lcLock(mcQueueMutex);
    mbStopped = true;
    mbRunning = false;
    mcWakeUp.notify_all();
}

// Only queues the line: 0 says it was accepted, not that it was sent. It gives -1 until start has
// set mbRunning and again after stop.
int tcXyCtlrWorker::writeCommand(QString arCmd)
{
    std::lock_guard<std::mutex> lcLock(mcQueueMutex);
    if (!mbRunning) {
        qWarning() << "tcXyCtlrWorker::writeCommand" << "Not running:" << arCmd;
        return -1;
    }
    mvQueue.append(arCmd);
    QUOR_DEBUG(2) << "tcXyCtlrWorker::writeCommand" << arCmd;
    mcWakeUp.notify_all();
    return 0;
}

bool tcXyCtlrWorker::pause(int anMs)
{
    const auto lcDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(anMs);
    std::unique_lock<std::mutex> lcLock(mcQueueMutex);
    // The condition keeps a writeCommand wake-up from ending the pause early; only a stop does
    // that, and the result is then false.
    mcWakeUp.wait_until(lcLock, lcDeadline, [this] { return !mbRunning; });
    return mbRunning;
}

bool tcXyCtlrWorker::isWaitPart(const QString &arPart)
{
    static const QRegularExpression cvWait(QStringLiteral("W[PST]"));
    return arPart.contains(cvWait);
}

// Reads the number behind the mnemonic: in 1WT500 that is found at index 1, so the text from index
// 3 on gives 500. Missing numbers, and inf or nan, give false.
bool tcXyCtlrWorker::waitNumber(const QString &arWait, double &arValue)
{
    QString lcText = arWait.trimmed();
    const int lnAt = lcText.indexOf(QRegularExpression(QStringLiteral("W[PST]")));
    if (lnAt < 0)
        return false;
    bool lbOk = false;
    arValue = lcText.mid(lnAt + 2).toDouble(&lbOk);
    return lbOk && qIsFinite(arValue);
}

bool tcXyCtlrWorker::writeQuery(const QString &arQuery)
{
    const int lnResult = writeRaw(arQuery);
    if (lnResult < 1) {
        const QString lcWhere = QString::fromLatin1(metaObject()->className()) + QStringLiteral("::pollForComplete");
        failAndClose(tr("%1:%2 - error %3").arg(lcWhere, arQuery).arg(lnResult));
        return false;
    }
    return true;
}

// False tells the caller to give up, after a failed write or a stop. True with apValid false means
// that the round ran without a usable reply, and arReply holds the reason.
bool tcXyCtlrWorker::pollRound(const QString &arQuery, QString &arReply, bool *apValid)
{
    *apValid = false;
    if (!writeQuery(arQuery))
        return false;
    if (!pause(cnPollGapMs))
        return false;
    arReply = readReplyTo(arQuery, readWindow(arQuery), apValid);
    return true;
}

int tcXyCtlrWorker::readWindow(const QString &arQuery) const
{
    return arQuery.startsWith(QLatin1String("??")) ? cnDrainReadMs : mnReadTimeoutMs;
}

// Repeats the query until a reply reports no error, passing each reply on through ioStatus. A
// timeout ends it with the port left open; another read failure closes the port.
void tcXyCtlrWorker::clearErrorsWith(const QString &arQuery, int anChannel)
{
    const QByteArray lcWhere = QByteArray(metaObject()->className()) + "::clearErrors";
    for (int lnRound = 0; lnRound < cnMaxClearRounds && isRunning(); ++lnRound) {
        if (writeRaw(arQuery) < 1) {
            qWarning() << lcWhere.constData() << "Unable to write to device!";
            return;
        }
        bool lbValid = false;
        const QString lcReply = readReplyTo(arQuery, mnReadTimeoutMs, &lbValid);
        if (!lbValid) {
            if (lcReply != QLatin1String("TIMEOUT"))
                failAndClose(lcReply);
            return;
        }
        emit ioStatus(anChannel, arQuery, lcReply, 1);
        if (isErrorFree(lcReply))
            return;
    }
    qWarning() << lcWhere.constData() << "Errors still reported after" << cnMaxClearRounds << "queries";
}

// Cuts a leading channel digit off, so 1WS becomes WS. Without a channel, or with a text of fewer
// than two characters, the result is empty.
QString tcXyCtlrWorker::waitMnemonic(int anChannel, const QString &arWait)
{
    const QByteArray lcWhere = QByteArray(metaObject()->className()) + "::pollForComplete";
    QUOR_DEBUG(2) << lcWhere.constData() << anChannel << arWait;
    if (anChannel == -1) {
        QUOR_DEBUG(0) << lcWhere.constData() << "Channel =" << anChannel;
        return QString();
    }
    if (arWait.size() <= 1) {
        QUOR_DEBUG(0) << lcWhere.constData() << arWait << "is too short";
        return QString();
    }
    QString lcWait = arWait;
    if (lcWait.startsWith(QLatin1Char('1')) || lcWait.startsWith(QLatin1Char('2')))
        lcWait.remove(0, 1);
    return lcWait;
}

void tcXyCtlrWorker::waitTime(const QString &arWait, const QString &arQuery)
{
    double lnMs = 0;
    if (!waitNumber(arWait, lnMs) || lnMs < 0) {
        QUOR_DEBUG(0) << "Unable to parse desired position to WP command" << arWait;
        return;
    }
    QElapsedTimer lcStart;
    lcStart.start();
    // Limited to 3.6e6 ms, one hour, before the cast, as a larger number might not fit an int.
    // 1WT500 pauses for 505 ms; then the query is repeated until a valid reply comes or waitGoesOn
    // ends the loop.
    if (!pause(static_cast<int>(qMin(lnMs, 3.6e6)) + 5))
        return;
    while (waitGoesOn(lcStart)) {
        if (!writeQuery(arQuery))
            return;
        bool lbValid = false;
        const QString lcReply = readReplyTo(arQuery, mnReadTimeoutMs, &lbValid);
        if (!lbValid)
            continue;
        if (!isErrorFree(lcReply))
            emit error(tr("Controller error code %1").arg(lcReply.trimmed()));
        return;
    }
    failIfTimedOut(lcStart, arWait);
}

void tcXyCtlrWorker::failIfTimedOut(const QElapsedTimer &atStart, const QString &arWait)
{
    if (waitTimedOut(atStart))
        failAndClose(tr("Timeout waiting for command complete (%1)").arg(arWait));
}

int tcXyCtlrWorker::writeRaw(const QString &arLine)
{
    if (!mcPort)
        return -1;
    QString lcLine = arLine;
    if (!lcLine.endsWith(mcTerminator))
        lcLine += mcTerminator;
    int lnResult = 1;
    if (!lcLine.startsWith(QLatin1String("??"))) {
        purgeInput();
        lnResult = mcPort->write(lcLine.toLatin1().constData());
    }
    QUOR_DEBUG(1) << "W:" << lcLine << lnResult;
    return lnResult;
}

QString tcXyCtlrWorker::readResponse(int anTimeoutMs, bool *apValid)
{
    *apValid = false;
    if (!mcPort)
        return QStringLiteral("ERROR %1").arg(cnReadErrorNoPort);
    char lcBuffer[cnMaxReply + 1];
    // One character ends a line, the last of the terminator; with CR LF the CR left in the text
    // goes with trimmed.
    const char lcEnd = mcTerminator.isEmpty() ? '\r' : mcTerminator.back().toLatin1();
    const int lnRead = mcPort->readLine(lcBuffer, lcEnd, cnMaxReply, anTimeoutMs);
    QString lcReply;
    if (lnRead > 0) {
        lcReply = QString::fromLatin1(lcBuffer, lnRead).trimmed();
        *apValid = true;
    } else if (lnRead == 0) {
        lcReply = QStringLiteral("TIMEOUT");
        // Text without its end was cut off by the timeout. If 1TP5.0 stops after 1TP, the 5.0 that
        // follows would look like a reply of its own, so readReplyTo drops the next full line.
        if (!QByteArray(lcBuffer).trimmed().isEmpty())
            mbMidLine = true;   // the rest of this reply comes later
    } else {
        lcReply = QStringLiteral("ERROR %1").arg(lnRead);
    }
    if (debugLevel() == 1)
        qDebug().noquote() << "R" << lcReply;
    return lcReply;
}

QString tcXyCtlrWorker::readReplyTo(const QString &arQuery, int anTimeoutMs, bool *apValid)
{
    QElapsedTimer lcTimer;
    lcTimer.start();
    for (;;) {
        // All reads share one time limit: of 30 ms, a dropped line that took 12 leaves 18 for the
        // next.
        const qint64 lnLeft = anTimeoutMs - lcTimer.elapsed();
        if (lnLeft <= 0) {
            *apValid = false;
            return QStringLiteral("TIMEOUT");
        }
        // Copied before the read, which may set the flag itself; the flag is cleared only once a
        // full line has come.
        const bool lbTail = mbMidLine;
        const QString lcReply = readResponse(static_cast<int>(lnLeft), apValid);
        if (!*apValid)
            return lcReply;
        if (lbTail) {
            mbMidLine = false;
            QUOR_DEBUG(0) << "Discarded the rest of a late reply:" << lcReply;
            continue;
        }
        if (fitsQuery(arQuery, lcReply))
            return lcReply;
        QUOR_DEBUG(0) << "Discarded a reply that does not answer" << arQuery << ":" << lcReply;
    }
}

void tcXyCtlrWorker::purgeInput()
{
    if (!mcPort)
        return;
    char lcBuffer[cnDrainChunk];
    QByteArray lcDropped;
    int lnRead = 0;
    while (lcDropped.size() < cnMaxPurge && (lnRead = mcPort->readAvailable(lcBuffer, cnDrainChunk)) > 0)
        lcDropped.append(lcBuffer, lnRead);
    if (lcDropped.isEmpty())
        return;
    // A line feed after a carriage-return terminator belongs to the line before.
    QByteArray lcRest = lcDropped;
    while (lcRest.endsWith('\n') && !mcTerminator.endsWith(QLatin1Char('\n')))
        lcRest.chop(1);
    const char lcEnd = mcTerminator.isEmpty() ? '\r' : mcTerminator.back().toLatin1();
    // With a CR terminator, 12.5 CR LF leaves the input at a line start, while 12. leaves it
    // inside a line. A lone line feed gives nothing to judge by, and the flag keeps its value.
    if (!lcRest.isEmpty())
        mbMidLine = !lcRest.endsWith(lcEnd);
    QUOR_DEBUG(0) << "Discarded unasked input:" << lcDropped;
}

void tcXyCtlrWorker::failAndClose(const QString &arText)
{
    emit error(arText);
    closePort();
}

void tcXyCtlrWorker::closePort()
{
    mcPort.reset();
    mbPortOpen = false;
}

void tcXyCtlrWorker::drainInput()
{
    char lcBuffer[cnDrainChunk];
    while (mbRunning && mcPort && mcPort->read(lcBuffer, cnDrainChunk, cnDrainTimeoutMs) > 0) {
    }
}

bool tcXyCtlrWorker::openPort()
{
    if (mcPort)
        return true;
    if (!mbIndexValid) {
        qWarning() << "tcXyCtlrWorker::openPort" << "Port index out of range" << mnCtlrIndex;
        return false;
    }
    if (mcPortName.isEmpty())
        return false;
    mcPort.reset(new tcSerialPort);
    const QByteArray lcPath = tcSerialPort::devicePath(mcPortName).toLocal8Bit();
    // Cleared before and saved right after open, since later calls may change errno before the
    // message is made.
    errno = 0;
    const int lnStat = mcPort->open(lcPath.constData(), mnBaud);
    const int lnErrno = errno;
    bool lbOpen = lnStat == tcSerialPort::eOpenOk;
    if (lbOpen) {
        setKey(mcPortName);
        mbPortOpen = true;
        drainInput();
        clearErrors();
        // Clearing errors can close the port again. That counts as a failed opening, but the
        // message below is left to failures of open itself.
        lbOpen = mcPort != nullptr;
    } else {
        closePort();
    }
    QUOR_DEBUG(1) << "tcXyCtlrWorker::openPort" << mcPortName << (lbOpen ? "opened" : "failed") << mnBaud << "open_stat=" << lnStat;
    if (!mbRunning) {
        closePort();   // stopped meanwhile: the interface no longer listens
        return false;
    }
    emit connected(lbOpen);
    if (lnStat != tcSerialPort::eOpenOk)
        emit error(tr("Failed to open port %1: error %2").arg(mcPortName, systemErrorText(static_cast<quint32>(lnErrno)).trimmed()));
    return lbOpen;
}

void tcXyCtlrWorker::changeVerbosity(const QString &arLine)
{
    qDebug().noquote() << "tcXyCtlrWorker::runMethod" << arLine;
    // Only the last character counts: VERBOSE3 sets level 3, VERBOSE0 returns to the level before
    // the last raise. After 3 and then 5, that is 3.
    const int lnLevel = arLine.right(1).toInt();
    if (lnLevel > 0) {
        mnSavedLevel = debugLevel();
        tcDebugSource::setDebugLevel(lnLevel);
    } else {
        tcDebugSource::setDebugLevel(mnSavedLevel);
    }
}

void tcXyCtlrWorker::processLine(const QString &arLine)
{
    if (arLine.startsWith(QLatin1String("VERBOSE"))) {
        changeVerbosity(arLine);
        return;
    }
    QUOR_DEBUG(3) << "tcXyCtlrWorker::processLine" << arLine;
    const QChar lcFirst = arLine.isEmpty() ? QChar() : arLine.at(0);
    const int lnChannel = (lcFirst == QLatin1Char('1') || lcFirst == QLatin1Char('2')) ? lcFirst.digitValue() : -1;
    QStringList lvParts = arLine.split(QLatin1Char(';'));
    QString lcWait;
    // Takes the first wait part out of the line. From 1PA5.0;1WS;1TP the controller gets
    // 1PA5.0;1TP, and the wait 1WS follows at the end.
    for (int i = 0; i < lvParts.size(); ++i) {
        if (isWaitPart(lvParts.at(i))) {
            lcWait = lvParts.takeAt(i);
            break;
        }
    }
    QString lcCommand = lvParts.join(QLatin1Char(';'));
    if (!lcCommand.endsWith(mcTerminator))
        lcCommand += mcTerminator;
    int lnCount = lvParts.size();
    // The joined answer to several queries of one line has no single form to check.
    const bool lbJoined = mbJoinedReplies && std::count_if(lvParts.cbegin(), lvParts.cend(), [this](const QString &arPart) {
        return isQuery(arPart);
    }) > 1;

    const int lnWritten = writeRaw(lcCommand);
    if (lnWritten < 1) {
        const QString lcText = tr("Error %1 writing to serial port %2").arg(lnWritten).arg(key());
        qWarning().noquote() << "tcXyCtlrWorker::runMethod" << lcText;
        emit error(lcText);
        closePort();
    } else {
        const double lnBaud10k = mnBaud > 0 ? mnBaud / 10000.0 : 1.0;
        // Allows twice the sending time at ten bits a character: 12 characters at 57600 baud give
        // 24 / 5.76, cut to 4 ms. The least is 1 ms.
        QThread::msleep(static_cast<unsigned long>(qMax(1, static_cast<int>(lcCommand.size() * 2 / lnBaud10k))));
        for (int i = 0; lnCount > 0 && i < lnCount; ++i) {
            const QString &lrPart = lvParts.at(i);
            QString lcReply;
            bool lbEndLine = false;
            if (lrPart.startsWith(QLatin1String("??"))) {
                bool lbValid = true;
                while (lbValid && mbRunning) {   // a chattering device must not hold a stopped worker
                    const QString lcStale = readResponse(cnDrainReadMs, &lbValid);
                    if (lbValid) {
                        QUOR_DEBUG(2) << "??:" << lcStale;
                    }
                }
                continue;
            }
            if (isQuery(lrPart)) {
                bool lbValid = false;
                if (lbJoined)
                    lcReply = readResponse(mnReadTimeoutMs, &lbValid);
                else
                    lcReply = readReplyTo(lrPart, mnReadTimeoutMs, &lbValid);
                if (lbValid) {
                    --lnCount;
                } else {
                    lbEndLine = true;
                    // A timeout is only logged and keeps the port open; other read failures close
                    // it. Either way the text goes out as the reply and the rest of the line is
                    // given up.
                    if (lcReply == QLatin1String("TIMEOUT") && lnCount > 0) {
                        qWarning() << "tcXyCtlrWorker::processLine" << "Timed out trying to read response cmd_count=" << lnCount << lcReply;
                    } else {
                        emit error(tr("%1 reading from serial port %2").arg(lcReply, key()));
                        closePort();
                    }
                }
            } else {
                QUOR_DEBUG(2) << i << ": No RV";
            }
            QUOR_DEBUG(2) << "mnCtlrIndex=" << mnCtlrIndex << lrPart << lcReply;
            emit ioStatus(reportChannel(lnChannel), lrPart, lcReply, 1);
            if (lbEndLine)
                break;
        }
    }
    if (!lcWait.isEmpty())
        pollForComplete(lnChannel, lcWait);
}

void tcXyCtlrWorker::runMethod()
{
    mnSavedLevel = debugLevel();
    QElapsedTimer lcSincePoll;
    while (mbRunning) {
        // Lines queued while the stage is disabled or the port cannot be opened stay in the queue
        // until it opens.
        if (!mpConfig->mbEnabled || !openPort()) {
            closePort();
            pause(cnRetryOpenMs);
            continue;
        }
        QStringList lvBatch;
        bool lbWoken = false;
        {
            std::unique_lock<std::mutex> lcLock(mcQueueMutex);
            // The queue is tested under the lock, so a line queued just before cannot be missed.
            // The time limit brings the loop back for polling.
            if (mvQueue.isEmpty() && mbRunning)
                mcWakeUp.wait_for(lcLock, std::chrono::milliseconds(cnIdleWaitMs));
            if (!mbRunning)
                break;
            lbWoken = !mvQueue.isEmpty();
            // Taking the whole queue at once frees the lock before the slow serial exchange, so
            // writeCommand need not wait for it.
            lvBatch.swap(mvQueue);
        }
        if (lbWoken) {
            QUOR_DEBUG(2) << "tcXyCtlrWorker::runMethod" << lvBatch;
        } else if (mbPolling && (!lcSincePoll.isValid() || lcSincePoll.hasExpired(mnPollPeriodMs))) {
            // Polling happens only when nothing was queued. The first poll is due at once, and the
            // period counts from the start of one poll to the start of the next.
            lvBatch += mvPollList;
            lcSincePoll.start();
        }
        for (int i = 0; i < lvBatch.size() && mbRunning; ++i) {
            if (!mcPort) {
                // The port failed on an earlier line: the rest would fail the same way.
                qWarning() << "tcXyCtlrWorker::runMethod" << "Port closed, dropped:" << lvBatch.mid(i);
                break;
            }
            processLine(lvBatch.at(i));
        }
    }
    closePort();
}
