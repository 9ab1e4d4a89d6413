#ifndef TESTHELPERS_H
#define TESTHELPERS_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& arText, std::ostream* apOut)
{
    *apOut << '"' << arText.toStdString() << '"';
}

// Collects Qt messages while it lives (then restores the previous handler).
class tcMessageCapture
{
public:
    tcMessageCapture() { gpCurrent = this; mpPrevious = qInstallMessageHandler(&tcMessageCapture::handler); }
    ~tcMessageCapture() { qInstallMessageHandler(mpPrevious); gpCurrent = nullptr; }

    QStringList messages() const { QMutexLocker l(&mcMutex); return mvMessages; }
    bool contains(const QString& arText) const
    {
        for (const QString& lcMsg : messages())
            if (lcMsg.contains(arText))
                return true;
        return false;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& arMsg)
    {
        if (gpCurrent)
        {
            QMutexLocker l(&gpCurrent->mcMutex);
            gpCurrent->mvMessages.append(arMsg);
        }
    }
    static inline tcMessageCapture* gpCurrent = nullptr;
    QtMessageHandler mpPrevious;
    mutable QMutex mcMutex;
    QStringList mvMessages;
};

// Processes events until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& arCondition, int anTimeoutMs = 10000)
{
    QElapsedTimer lcTimer;
    lcTimer.start();
    while (!arCondition())
    {
        if (lcTimer.elapsed() > anTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

#endif // TESTHELPERS_H
