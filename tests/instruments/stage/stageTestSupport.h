#ifndef STAGETESTSUPPORT_H
#define STAGETESTSUPPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>

#include <string>
#include <vector>

// Runs the event loop (and deferred deletions) until the condition holds or
// the time is up; returns whether it held.
template <class F>
bool waitFor(F afCondition, int anMs = 15000)
{
    QElapsedTimer lcTimer;
    lcTimer.start();
    while (!afCondition()) {
        if (lcTimer.hasExpired(anMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

// Lets the event loop run for a while (for checks that something did NOT happen).
inline void spin(int anMs)
{
    waitFor([] { return false; }, anMs);
}

struct tsIoStatus
{
    int mnCh;
    QString mcCmd;
    QString mcResult;
};

// Index of the first entry at or after anFrom equal to arWanted, or -1.
inline int indexOf(const std::vector<std::string> &arList, const std::string &arWanted, size_t anFrom = 0)
{
    for (size_t i = anFrom; i < arList.size(); ++i) {
        if (arList[i] == arWanted)
            return static_cast<int>(i);
    }
    return -1;
}

#endif // STAGETESTSUPPORT_H
