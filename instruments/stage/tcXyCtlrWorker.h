#ifndef TCXYCTLRWORKER_H
#define TCXYCTLRWORKER_H

#include "tcDebugSource.h"
#include "tcXYCtrlConfig.h"

#include <QElapsedTimer>
#include <mutex>
#include <QObject>
#include <QRunnable>
#include <QStringList>
#include <condition_variable>
#include <atomic>
#include <memory>

class tcSerialPort;

// One motion controller's serial port, served on a thread of the stage's pool.
// The GUI thread queues command lines (writeCommand); the loop opens the port,
// writes each line, reads the replies of its queries, runs its wait part
// ("WS", "WP<mm>", "WT<ms>") and polls the controller's status once a second
// while idle. Every exchange is reported with ioStatus. Only stop, writeCommand
// and setPolling are called from other threads. The worker deletes itself
// (deleteLater) when its run has ended; a worker stopped before its run starts
// never runs its loop.
class tcXyCtlrWorker : public QObject, public QRunnable, public tcDebugSource
{
    Q_OBJECT
public:
    tcXyCtlrWorker(tpXYCtrlConfig apConfig, int anCtlrIndex, const char *apName);
    ~tcXyCtlrWorker() override;

    void run() override;

    int ctlrIndex() const { return mnCtlrIndex; }
    bool isPortOpen() const { return mbPortOpen; }
    bool isRunning() const { return mbRunning; }
    bool isPolling() const { return mbPolling; }
    void setPolling(bool abOn) { mbPolling = abOn; }
    // Longest a wait part may take (60 s); set before the worker is started.
    void setWaitLimit(int anMs) { mnWaitLimitMs = anMs; }
    // Longest wait for one reply (30 ms); set before the worker is started. The "??"
    // drain keeps its own short window: it reads what has come, it waits for nothing.
    void setReadTimeout(int anMs) { mnReadTimeoutMs = anMs > 0 ? anMs : 1; }

    // Workers that exist (made and not yet deleted), for shutdown and tests.
    static int liveCount();

public slots:
    virtual void start();
    virtual void stop();
    virtual int writeCommand(QString arCmd);

signals:
    void connected(bool connected);
    void ioStatus(int anCh, QString arCmd, QString arResult, int status);
    void motorOn(int anCh, bool abOn);
    void debug(QString arMsg);
    void error(QString arMsg);

protected:
    virtual void pollForComplete(int anChannel, QString arWait) = 0;
    virtual void clearErrors() = 0;
    virtual bool isQuery(const QString &arPart) = 0;
    // The channel an exchange is reported on, from the line's axis digit (or -1).
    virtual int reportChannel(int anLineChannel) const { return anLineChannel; }
    // Whether a reply to the controller's error query says it holds no error.
    virtual bool isErrorFree(const QString &arReply) const = 0;
    // Whether arReply has the form of an answer to arQuery (a position is a number,
    // a motion-done reply is exactly that, ...). Replies that do not fit are a late
    // answer to an earlier query or noise, and are discarded.
    virtual bool fitsQuery(const QString &arQuery, const QString &arReply) const = 0;

    // Writes a query of a wait; when it cannot be written the port is closed and false returned.
    bool writeQuery(const QString &arQuery);
    // One round of a wait's polling: writes arQuery and, after the poll gap, reads its reply
    // into arReply (*apValid says whether one came). False when the wait must end: the query
    // could not be written or the worker was stopped.
    bool pollRound(const QString &arQuery, QString &arReply, bool *apValid);
    // Asks arQuery (reported on anChannel) until the controller holds no error.
    void clearErrorsWith(const QString &arQuery, int anChannel);
    // The wait's mnemonic ("WS", "WP12.5", ...) without its axis digit, or empty when
    // there is nothing to wait for.
    QString waitMnemonic(int anChannel, const QString &arWait);
    // "WT<ms>": sleeps, then asks arQuery once whether the controller holds an error.
    void waitTime(const QString &arWait, const QString &arQuery);
    // Fails the wait arWait begun at atStart when it ran out of time.
    void failIfTimedOut(const QElapsedTimer &atStart, const QString &arWait);

    // The read window of a query: the reply time-out, or the drain's window for "??".
    int readWindow(const QString &arQuery) const;
    int writeRaw(const QString &arLine);
    QString readResponse(int anTimeoutMs, bool *apValid);
    // Reads the reply to arQuery within anTimeoutMs: lines that do not fit the query
    // (fitsQuery), and the rest of a reply whose read timed out earlier, are discarded
    // with a debug line; when no fitting line comes the query is unanswered ("TIMEOUT").
    QString readReplyTo(const QString &arQuery, int anTimeoutMs, bool *apValid);
    // Discards whatever has arrived unasked, so a late reply is never taken for the
    // answer to the query about to be written.
    void purgeInput();
    void failAndClose(const QString &arText);
    // Sleeps, waking early when the worker is stopped; false once stopped.
    bool pause(int anMs);
    // True while a wait begun at atStart may go on (running and within the limit).
    bool waitGoesOn(const QElapsedTimer &atStart) const { return mbRunning && !atStart.hasExpired(mnWaitLimitMs); }
    bool waitTimedOut(const QElapsedTimer &atStart) const { return atStart.hasExpired(mnWaitLimitMs); }
    // The wait's number after its two letters, e.g. 12.5 from "WP12.5"; false when unreadable.
    static bool waitNumber(const QString &arWait, double &arValue);
    static bool isWaitPart(const QString &arPart);

    int mnReadTimeoutMs = 30;
    float mnPositionTolerance = 0.005f;
    int mnPollPeriodMs = 1000;
    QStringList mvPollList;
    QString mcTerminator;
    // The controller answers all queries of a line in one reply line (ESP301).
    bool mbJoinedReplies = false;

private:
    void runMethod();
    bool openPort();
    void closePort();
    void processLine(const QString &arLine);
    void changeVerbosity(const QString &arLine);
    void drainInput();

    tpXYCtrlConfig mpConfig;
    const int mnCtlrIndex;
    bool mbIndexValid = false;
    QString mcPortName;
    int mnBaud;
    std::unique_ptr<tcSerialPort> mcPort;
    std::atomic<bool> mbRunning{false};
    std::atomic<bool> mbStopped{false};
    std::atomic<bool> mbPolling{true};
    std::atomic<bool> mbPortOpen{false};
    int mnWaitLimitMs = 60000;
    int mnSavedLevel = 0;
    // A read timed out in the middle of a reply: the next line begins with its rest.
    bool mbMidLine = false;
    QStringList mvQueue;
    std::mutex mcQueueMutex;            // guards the queue and the running flag's changes
    std::condition_variable mcWakeUp;   // woken by writeCommand and stop
};

#endif // TCXYCTLRWORKER_H
