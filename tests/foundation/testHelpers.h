/*
 * Gives the tests readable QString values in failure messages and a recorder for Qt's log output.
 * The recorder installs a process-wide handler that finds the live object through a static
 * pointer. A mutex guards the list, because messages may come from other threads.
 */
#ifndef TESTHELPERS_H
#define TESTHELPERS_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <functional>
#include <ostream>

#include "testWait.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& arText, std::ostream* apOut)
{
    *apOut << '"' << arText.toStdString() << '"';
}

// Collects Qt messages while it lives (then restores the previous handler).
class tcMessageCapture
{
public:
    // The pointer is set first so that the handler finds an object from its first message on.
    // Captures must not be nested: the inner destructor clears the pointer.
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

#endif // TESTHELPERS_H
