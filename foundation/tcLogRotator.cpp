/*
 * Takes over Qt's messages for the whole process, writes them line by line to a log file and
 * standard error, and changes to a new file at midnight. The static message handler runs in
 * whichever thread logs and shares with the rotator the descriptor behind gcLogMutex; two atomic
 * flags set its format and echo. The rotator lives in its own thread or its creator's: start()
 * leads to initialize(), which arms a one-shot timer, and timerTick() swaps the file, removes old
 * ones and arms the timer again. Log files are opened with the mutex free, because Qt may log from
 * inside file operations.
 */
#include "tcLogRotator.h"
#include "tnThreadSanitizer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    const qint64 cnFirstOpenDelayMs = 5;
    const qint64 cnLastQuarterMs = 900000;
    // Every field has a fixed width, so names with one prefix sort by time. isLogFileName()
    // matches this exact pattern: change both together, or old files are no longer recognised and
    // stay on disk.
    const char* const cpFileTimeFormat = "yyyy-MM-dd-hh-mm-ss";

    // Guards gpLogFile and gnLogFd. Never held while standard error is written.
    QBasicMutex gcLogMutex;
    QFile* gpLogFile = nullptr;
    // The open log file's descriptor (written with write(2), one call per line); -1 when none.
    int gnLogFd = -1;
    std::atomic<bool> gbAddThreadId { false };
    std::atomic<bool> gbEchoWarningsOnly { false };

    // Set while this thread holds gcLogMutex: a message written meanwhile (by Qt from inside
    // a file operation, say) must not try to take the lock again.
    thread_local bool tlbHoldsLogLock = false;

    // The flag is raised after locking and lowered before unlocking, so it is true only while this
    // thread really owns the mutex.
    class tcLogLock
    {
    public:
        tcLogLock() { gcLogMutex.lock(); tlbHoldsLogLock = true; }
        ~tcLogLock() { tlbHoldsLogLock = false; gcLogMutex.unlock(); }
        tcLogLock(const tcLogLock&) = delete;
        tcLogLock& operator=(const tcLogLock&) = delete;
    };

    // One line as it is formatted: on the stack up to 1 KiB, on the heap beyond.
    class tcLineBuffer
    {
    public:
        tcLineBuffer() = default;
        tcLineBuffer(const tcLineBuffer&) = delete;
        tcLineBuffer& operator=(const tcLineBuffer&) = delete;

        void append(const char* apData, size_t anSize)
        {
            if (mnSize + anSize > mnCapacity)
                grow(mnSize + anSize);
            std::memcpy(mpData + mnSize, apData, anSize);
            mnSize += anSize;
        }
        void append(const char* apText) { append(apText, std::strlen(apText)); }
        void push_back(char c) { append(&c, 1); }
        // Room for anSize more bytes at the end, to be filled through the returned pointer.
        char* extend(size_t anSize)
        {
            if (mnSize + anSize > mnCapacity)
                grow(mnSize + anSize);
            char* lpAt = mpData + mnSize;
            mnSize += anSize;
            return lpAt;
        }
        void truncate(size_t anSize) { mnSize = std::min(mnSize, anSize); }
        const char* data() const { return mpData; }
        size_t size() const { return mnSize; }

    private:
        void grow(size_t anNeeded)
        {
            // Twice the needed size, so a run of short appends does not allocate each time: one
            // byte more than the 1024 on the stack gives a block of 2050.
            std::unique_ptr<char[]> lpBigger(new char[anNeeded * 2]);
            std::memcpy(lpBigger.get(), mpData, mnSize);
            // The old text must be copied before this move, which frees the previous heap block
            // that mpData may still point into.
            mpHeap = std::move(lpBigger);
            mpData = mpHeap.get();
            mnCapacity = anNeeded * 2;
        }

        char mcStack[1024];
        // Empty while the line fits mcStack. mpData points into one of the two, which is why the
        // class cannot be copied.
        std::unique_ptr<char[]> mpHeap;
        char* mpData = mcStack;
        size_t mnSize = 0;
        size_t mnCapacity = sizeof(mcStack);
    };

    // Time stamps: the text of the current second is kept per thread.
    struct tcStampCache
    {
        // No current time has the second -1, so a thread's first message fills the cache.
        time_t mnSecond = -1;
        char mcText[24] = { 0 };
        int mnLength = 0;
    };
    thread_local tcStampCache tlcStamp;

    void appendNowStamp(tcLineBuffer& arLine)
    {
        timespec lcNow;
        clock_gettime(CLOCK_REALTIME, &lcNow);
        // localtime_r and strftime run only when the second changes; further messages of this
        // thread in the same second reuse the text.
        if (lcNow.tv_sec != tlcStamp.mnSecond)
        {
            tm lcLocal;
            localtime_r(&lcNow.tv_sec, &lcLocal);
            tlcStamp.mnLength = static_cast<int>(strftime(tlcStamp.mcText, sizeof(tlcStamp.mcText), "%Y-%m-%d %H:%M:%S", &lcLocal));
            tlcStamp.mnSecond = lcNow.tv_sec;
        }
        arLine.append(tlcStamp.mcText, static_cast<size_t>(tlcStamp.mnLength));
        char lcMs[8];
        // Cut, not rounded: 47900000 ns gives 47, written as ".047: ". Rounding up could yield
        // 1000, which does not fit three digits.
        const int lnMs = static_cast<int>(lcNow.tv_nsec / 1000000);
        lcMs[0] = '.';
        lcMs[1] = static_cast<char>('0' + lnMs / 100);
        lcMs[2] = static_cast<char>('0' + (lnMs / 10) % 10);
        lcMs[3] = static_cast<char>('0' + lnMs % 10);
        lcMs[4] = ':';
        lcMs[5] = ' ';
        arLine.append(lcMs, 6);
    }

    template <typename T>
    void appendNumber(tcLineBuffer& arLine, T anValue)
    {
        // The longest 64-bit number takes 20 characters, so to_chars has room enough and its error
        // code needs no check.
        char lcDigits[24];
        const std::to_chars_result lcEnd = std::to_chars(lcDigits, lcDigits + sizeof(lcDigits), anValue);
        arLine.append(lcDigits, static_cast<size_t>(lcEnd.ptr - lcDigits));
    }

    // The text in UTF-8; plain ASCII (nearly every line) is copied without a conversion.
    void appendUtf8(tcLineBuffer& arLine, const QString& arText)
    {
        const QChar* lpText = arText.constData();
        const int lnSize = arText.size();
        const size_t lnStart = arLine.size();
        // Reserves one byte per UTF-16 unit, which is exact for ASCII. The pointer holds only
        // until the buffer next grows.
        char* lpOut = arLine.extend(static_cast<size_t>(lnSize));
        for (int i = 0; i < lnSize; ++i)
        {
            const ushort lnChar = lpText[i].unicode();
            if (lnChar >= 0x80)
            {
                // Drops what was copied so far and converts the whole text again. For "aé" the
                // loop copies "a", stops at é (0xE9), goes back to lnStart and appends the three
                // bytes of the UTF-8 form.
                arLine.truncate(lnStart);
                const QByteArray lcUtf8 = arText.toUtf8();
                arLine.append(lcUtf8.constData(), static_cast<size_t>(lcUtf8.size()));
                return;
            }
            lpOut[i] = static_cast<char>(lnChar);
        }
    }

    thread_local long tlnThreadId = 0;

    long nativeThreadId()
    {
        // Thread ids are positive, so 0 means not asked yet; the system call is made once per
        // thread.
        if (tlnThreadId == 0)
            tlnThreadId = static_cast<long>(syscall(SYS_gettid));
        return tlnThreadId;
    }

    // Everything of the line after the time stamp.
    void appendBody(tcLineBuffer& arLine, QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMsg)
    {
        // Qt leaves the file null when messages carry no context, and the line then starts with
        // ":0 ". With context it reads like "main.cpp:12 WARNING: text".
        if (arContext.file)
            arLine.append(arContext.file);
        arLine.push_back(':');
        appendNumber(arLine, arContext.line);
        arLine.push_back(' ');
        if (gbAddThreadId.load(std::memory_order_relaxed))
        {
            arLine.append("tid:");
            appendNumber(arLine, static_cast<qulonglong>(nativeThreadId()));
            arLine.push_back(' ');
        }
        switch (aeType)
        {
        case QtDebugMsg:
            break;
        case QtWarningMsg:
            arLine.append("WARNING: ");
            break;
        case QtCriticalMsg:
            arLine.append("CRITICAL: ");
            break;
        case QtFatalMsg:
            arLine.append("FATAL: ");
            break;
        case QtInfoMsg:
            arLine.append("INFO: ");
            break;
        default:
            return;
        }
        appendUtf8(arLine, arMsg);
    }

    // The whole line with one write(2) where the descriptor takes it so (a file, a pipe).
    void writeLine(int anFd, const tcLineBuffer& arLineWithEnd)
    {
        const char* lpData = arLineWithEnd.data();
        size_t lnLeft = arLineWithEnd.size();
        while (lnLeft > 0)
        {
            const ssize_t lnWritten = ::write(anFd, lpData, lnLeft);
            // An error drops the rest of the line without a report, because a message from here
            // would come back into the handler.
            if (lnWritten <= 0)
                return;
            // A pipe or terminal may take only part of the line; the loop goes on with the
            // remaining bytes.
            lpData += lnWritten;
            lnLeft -= static_cast<size_t>(lnWritten);
        }
    }

}

tcLogRotator::tcLogRotator(bool abOwnThread, QObject* apParent)
    : QObject(apParent)
    , mpThread(nullptr)
    , mpTimer(nullptr)
    , mnDaysToKeep(7)
    , mcLogDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
    if (abOwnThread)
    {
        mpThread = new QThread();
        mpThread->setObjectName(QStringLiteral("LogRotator"));
        // Qt moves only objects without a parent, so a rotator with its own thread needs apParent
        // to be null. From here on its queued slots run in mpThread.
        moveToThread(mpThread);
        connect(mpThread, &QThread::started, this, &tcLogRotator::initialize);
        // The timer belongs to the rotator's thread and goes with it: deleted in that thread as
        // it finishes, whoever ends it and whether or not the application object still exists.
        connect(mpThread, &QThread::finished, this, &tcLogRotator::releaseTimer, Qt::DirectConnection);
    }
    // The handler is process-wide: it works before start(), when lines reach only standard error,
    // and a second rotator installs the same one.
    qInstallMessageHandler(&tcLogRotator::messageHandler);
}

// Leaves the message handler installed and the log file open, as both belong to the process;
// closeLogFile() ends the file.
tcLogRotator::~tcLogRotator()
{
    if (mpThread)
    {
        mpThread->quit();
        // The thread must have ended before it is deleted, and its finished signal has by then run
        // releaseTimer() there, so the call at the end finds a null timer.
        mpThread->wait();   // the thread releases its timer as it finishes
        tnThreadSanitizer::acquire(mpThread);
        delete mpThread;
        mpThread = nullptr;
    }
    releaseTimer();   // a rotator without a thread of its own
}

void tcLogRotator::releaseTimer()
{
    delete mpTimer;
    mpTimer = nullptr;
    mbRotating = false;
}

void tcLogRotator::setLogDir(const QString& arDir)
{
    // The rotator's thread reads the directory and prefix without a lock, so set both before
    // start().
    mcLogDir = arDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : arDir;
}

void tcLogRotator::setPrefix(const QString& arPrefix)
{
    mcPrefix = arPrefix;
}

void tcLogRotator::setAddThreadId(bool abAdd)
{
    gbAddThreadId.store(abAdd);
}

void tcLogRotator::setEchoWarningsOnly(bool abOnly)
{
    gbEchoWarningsOnly.store(abOnly);
}

QString tcLogRotator::currentLogFile()
{
    tcLogLock lcLock;
    return gpLogFile ? gpLogFile->fileName() : QString();
}

void tcLogRotator::closeLogFile()
{
    QFile* lpFile = nullptr;
    {
        tcLogLock lcLock;
        lpFile = gpLogFile;
        gpLogFile = nullptr;
        // Cleared under the lock, so no thread can write to the descriptor once the file is
        // closed.
        gnLogFd = -1;
    }
    // Deleting closes the file. This is done after unlocking, so a message Qt writes meanwhile can
    // take the lock as usual.
    delete lpFile;
}

void tcLogRotator::messageHandler(QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMsg)
{
    // The line is formatted before the lock is taken, so threads wait for each other only during
    // the write itself.
    tcLineBuffer lcLine;
    appendNowStamp(lcLine);
    appendBody(lcLine, aeType, arContext, arMsg);
    lcLine.push_back('\n');

    // A message from inside a locked section skips the file, since locking again would deadlock,
    // but can still reach standard error.
    if (!tlbHoldsLogLock)
    {
        tcLogLock lcLock;
        if (gnLogFd >= 0)
            writeLine(gnLogFd, lcLine);
    }
    if (!gbEchoWarningsOnly.load(std::memory_order_relaxed) || aeType == QtWarningMsg || aeType == QtCriticalMsg || aeType == QtFatalMsg)
        writeLine(STDERR_FILENO, lcLine);

    // Ends the process only after the line has been offered to the file and to standard error.
    if (aeType == QtFatalMsg)
        std::abort();
}

QByteArray tcLogRotator::formatLine(QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMsg,
                                    const QDateTime& arTime)
{
    // Shares appendBody() with the handler, so both give the same text after the time stamp.
    tcLineBuffer lcBody;
    appendBody(lcBody, aeType, arContext, arMsg);
    QByteArray lcLine = arTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    lcLine.append(": ");
    lcLine.append(lcBody.data(), static_cast<int>(lcBody.size()));
    return lcLine;
}

qint64 tcLogRotator::msecsToNextMidnight(const QDateTime& arNow)
{
    // Goes by the calendar and not by adding 24 hours: from midnight on a day that loses an hour
    // to summer time the result is 82800000 ms, not 86400000. startOfDay() also copes with zones
    // where a day does not begin at 00:00.
    const QDate lcTomorrow = arNow.date().addDays(1);
    QDateTime lcMidnight;
    switch (arNow.timeSpec())
    {
    case Qt::TimeZone:
        lcMidnight = lcTomorrow.startOfDay(arNow.timeZone());
        break;
    case Qt::OffsetFromUTC:
        lcMidnight = lcTomorrow.startOfDay(Qt::OffsetFromUTC, arNow.offsetFromUtc());
        break;
    default:
        // Local time and UTC take no offset (Qt warns of one given with local time, which
        // east or west of Greenwich is never zero).
        lcMidnight = lcTomorrow.startOfDay(arNow.timeSpec());
        break;
    }
    return qMax<qint64>(0, arNow.msecsTo(lcMidnight));
}

qint64 tcLogRotator::firstDelayMs(const QDateTime& arNow)
{
    const qint64 lnLeft = msecsToNextMidnight(arNow);
    // At 12:00 there are 43200000 ms left, so the file opens after 5 ms. At 23:50 the 600000 ms
    // left are returned instead, which avoids a file that would be replaced within minutes.
    return lnLeft > cnLastQuarterMs ? cnFirstOpenDelayMs : lnLeft;
}

QString tcLogRotator::logFileName(const QDateTime& arTime) const
{
    QString lcName = mcLogDir;
    if (!lcName.endsWith(QLatin1Char('/')))
        lcName += QLatin1Char('/');
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the prefix stays
    // as it is.
    return lcName + QStringLiteral("%1_%2.txt").arg(mcPrefix, arTime.toString(QLatin1String(cpFileTimeFormat)));
}

bool tcLogRotator::isLogFileName(const QString& arName) const
{
    static const QRegularExpression lcTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{2}$"));
    const QString lcHead = mcPrefix + QLatin1Char('_');
    if (!arName.startsWith(lcHead) || !arName.endsWith(QLatin1String(".txt")))
        return false;
    // Cuts the part between head and ".txt". With prefix "a" a full name has 2 + 19 + 4 = 25
    // characters, and mid(2, 19) is the time. For a file of prefix "a_b" the cut part starts with
    // "b_" and does not match, so another rotator's files are left alone.
    const QString lcStamp = arName.mid(lcHead.size(), arName.size() - lcHead.size() - 4);
    return lcTime.match(lcStamp).hasMatch();
}

void tcLogRotator::removeOldLogFiles(const QDateTime& arNow)
{
    // Age goes by last modification, not by the time in the name. With 7 days to keep, a run at
    // midnight on the 10th removes files last written before midnight on the 3rd; one written
    // exactly then stays.
    const QDateTime lcLimit = arNow.addDays(-mnDaysToKeep);
    const QDir lcDir(mcLogDir);
    const QFileInfoList lcFiles = lcDir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& lcInfo : lcFiles)
    {
        if (!isLogFileName(lcInfo.fileName()) || lcInfo.lastModified() >= lcLimit)
            continue;
        // A file that cannot be removed is reported and met again at the next switch.
        if (!QFile::remove(lcInfo.absoluteFilePath()))
            qWarning().noquote() << "Failed to remove old log file: " + lcInfo.absoluteFilePath();
    }
}

void tcLogRotator::start()
{
    if (mpThread)
        mpThread->start(QThread::InheritPriority);
    else
        QTimer::singleShot(0, this, tnThreadSanitizer::handOver([this] { initialize(); }));
}

// Ends only the change of files: an open log file stays open and goes on receiving messages.
void tcLogRotator::stop()
{
    if (QThread::currentThread() == thread())
    {
        stopTimer();
        return;
    }
    // A timer is stopped only by its own thread. The rotator's own thread never waits for
    // another, so the caller waits until the timer has stopped; a rotator living in another
    // thread's event loop stops it there as soon as that loop runs.
    const bool lbOwnThreadRuns = mpThread && mpThread->isRunning();
    if (mpThread && !lbOwnThreadRuns)
        return;   // not started, or already ended: no timer runs
    // The blocking call returns once the timer has stopped; it would deadlock from the rotator's
    // own thread, which the first branch has ruled out. The queued call returns at once, so the
    // timer may still fire before the loop gets to it.
    QMetaObject::invokeMethod(this, tnThreadSanitizer::handOver([this] {
        stopTimer();
        tnThreadSanitizer::release(this);
    }), lbOwnThreadRuns ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    tnThreadSanitizer::acquire(this);
}

void tcLogRotator::stopTimer()
{
    if (mpTimer)
        mpTimer->stop();
    mbRotating = false;
}

void tcLogRotator::initialize()
{
    // Lets initialize() run again without leaving a second timer behind.
    delete mpTimer;
    // Created here and not in the constructor, because a QTimer must be started and stopped in the
    // thread it belongs to.
    mpTimer = new QTimer();
    mpTimer->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which over a whole day is 72 minutes.
    mpTimer->setTimerType(Qt::PreciseTimer);
    connect(mpTimer, &QTimer::timeout, this, &tcLogRotator::timerTick);

    const QDateTime lcNow = QDateTime::currentDateTime();
    const qint64 lnDelay = firstDelayMs(lcNow);
    // Within the last quarter of an hour the first file waits for midnight.
    mcNextSwitch = lnDelay == cnFirstOpenDelayMs ? QDateTime() : lcNow.addMSecs(lnDelay);
    armTimer(lnDelay);
}

void tcLogRotator::armTimer(qint64 anMs)
{
    if (mpTimer)
    {
        // A day can last 25 hours when summer time ends, which is 90000000 ms, so the cap is two
        // days. That is 172800000, still within the int QTimer takes.
        mpTimer->start(static_cast<int>(qBound<qint64>(0, anMs, 86400000LL * 2)));
        mbRotating = true;
    }
}

void tcLogRotator::timerTick()
{
    const QDateTime lcNow = QDateTime::currentDateTime();
    if (mcNextSwitch.isValid() && lcNow < mcNextSwitch)
    {
        // Woken before midnight (clock adjusted): wait for the rest.
        armTimer(qMax<qint64>(1, lcNow.msecsTo(mcNextSwitch)));
        return;
    }
    // Must come before openLogFile(), which refuses to open while a file is set. Messages logged
    // between the two calls reach only standard error.
    closeLogFile();
    openLogFile();
    removeOldLogFiles(QDateTime::currentDateTime());

    // The clock is read again because the file work takes time; the delay must count from now for
    // the timer to hit midnight.
    const QDateTime lcAfter = QDateTime::currentDateTime();
    const qint64 lnLeft = msecsToNextMidnight(lcAfter);
    mcNextSwitch = lcAfter.addMSecs(lnLeft);
    armTimer(lnLeft);
}

bool tcLogRotator::openLogFile()
{
    {
        // A first look that saves creating a file for nothing. The lock is then released while the
        // directory and file are made, so other threads can log meanwhile.
        tcLogLock lcLock;
        if (gpLogFile)
            return false;
    }
    const QString lcName = logFileName(QDateTime::currentDateTime());
    QDir().mkpath(mcLogDir);
    QFile* lpFile = new QFile(lcName);
    // Append keeps the content if a file of the same second already exists.
    const bool lbOpened = lpFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered);
    // Taken before the file is published: after that another thread may delete it through
    // closeLogFile().
    const QString lcError = lpFile->errorString();
    {
        tcLogLock lcLock;
        // Looked at again, since another rotator may have set its file while the lock was free;
        // the first one wins.
        if (gpLogFile)
        {
            delete lpFile;
            return false;
        }
        gpLogFile = lpFile;
        // After a failed open the descriptor stays -1, so the handler passes over the file until
        // the next tick tries again.
        gnLogFd = lbOpened ? lpFile->handle() : -1;
    }
    if (lbOpened)
        emit logFileOpened(lcName);
    else
        qCritical() << "tcLogRotator::openLogFile: cannot open" << lcName << lcError;
    return lbOpened;
}
