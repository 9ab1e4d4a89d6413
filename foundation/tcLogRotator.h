#ifndef TCLOGROTATOR_H
#define TCLOGROTATOR_H

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <atomic>

class QThread;
class QTimer;

// Installs the process-wide message handler (one line per message in the daily log file,
// echoed to standard error), opens a new log file shortly after start and at every local
// midnight, and deletes this rotator's log files older than the days to keep.
class tcLogRotator : public QObject
{
    Q_OBJECT
public:
    explicit tcLogRotator(bool abOwnThread = true, QObject* apParent = nullptr);
    ~tcLogRotator() override;

    void setLogDir(const QString& arDir);
    void setPrefix(const QString& arPrefix);
    QString logDir() const { return mcLogDir; }
    QString prefix() const { return mcPrefix; }
    static void setAddThreadId(bool abAdd);
    // Only warnings and worse are echoed to standard error; the log file keeps every line
    // (for a program whose standard output is read by a person, such as the headless demo).
    static void setEchoWarningsOnly(bool abOnly);

    // The current log file's name, or empty when none is open.
    static QString currentLogFile();
    // Closes the current log file (at process end); messages then reach only standard error.
    static void closeLogFile();

    static void messageHandler(QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMsg);

    // Milliseconds from the given time to the next local midnight (daylight-saving days included).
    static qint64 msecsToNextMidnight(const QDateTime& arNow);
    // Delay before the first log file is opened: 5 ms, or until midnight within its last 15 minutes.
    static qint64 firstDelayMs(const QDateTime& arNow);
    // The log line for a message at the given local time (without the line end).
    static QByteArray formatLine(QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMsg,
                                 const QDateTime& arTime);
    // The name a log file opened at the given time gets.
    QString logFileName(const QDateTime& arTime) const;
    // True for names of this rotator's log files: "<prefix>_yyyy-MM-dd-hh-mm-ss.txt".
    bool isLogFileName(const QString& arName) const;
    // Deletes this rotator's log files last modified before arNow minus the days to keep.
    void removeOldLogFiles(const QDateTime& arNow);

    // Whether the rotation timer is armed (readable from any thread).
    bool isRotating() const { return mbRotating.load(); }

public slots:
    void start();
    // Stops the rotation; from any thread (the timer is stopped in the rotator's thread).
    void stop();

signals:
    void logFileOpened(QString acName);

private slots:
    void initialize();
    void timerTick();

private:
    bool openLogFile();
    void armTimer(qint64 anMs);
    void stopTimer();
    // Deletes the timer; in the thread it belongs to.
    void releaseTimer();

    QThread* mpThread;
    QTimer* mpTimer;
    int mnDaysToKeep;
    QString mcLogDir;
    QString mcPrefix;
    QDateTime mcNextSwitch;
    std::atomic<bool> mbRotating { false };
};

#endif // TCLOGROTATOR_H
