#ifndef WAITUNTIL_H
#define WAITUNTIL_H

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

// Runs the event loop until the condition holds or the time-out passes; true when it holds.
// (QtTest's QTRY_ macros report nothing to GoogleTest, so the tests wait with this.)
inline bool waitUntil(const std::function<bool()>& acCondition, int anTimeoutMs = 10000)
{
    QDeadlineTimer lcDeadline(anTimeoutMs);
    while (!acCondition()) {
        if (lcDeadline.hasExpired())
            return acCondition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

// Fatal when the condition does not come true in time.
#define WAIT_TRUE(acCondition) ASSERT_TRUE(waitUntil([&] { return bool(acCondition); })) << #acCondition
#define WAIT_EQ(acActual, acExpected)                                                                  \
    ASSERT_TRUE(waitUntil([&] { return (acActual) == (acExpected); }))                                \
        << #acActual " never became " #acExpected

#endif // WAITUNTIL_H
