// The one way tests wait: for a state, never for a time.
//
// waitUntil runs the test thread's event loop (when the test has a Qt application) and
// checks the condition until it holds or the limit passes. The limit only bounds how long
// a failing test takes: under sanitizers on a busy machine a state may take many times
// longer than on an idle one, so limits are generous and nothing is proven by a short one.
//
// spinFor runs the event loop for a while. It is for letting queued work settle before a
// check whose outcome does not depend on how long the settling took; a test that must show
// that something did NOT happen sends a barrier (a command answered in order after the one
// under test) and waits for its answer instead.
#ifndef TESTWAIT_H
#define TESTWAIT_H

#include <chrono>
#include <functional>
#include <thread>

#ifdef QT_CORE_LIB
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#endif

namespace tnTestWait
{
// The longest a test waits for a state unless it says otherwise.
constexpr int cnDefaultLimitMs = 30000;

// One round of waiting: events of the test's thread (and deletions they queued), then a
// short sleep so the threads under test get the processor.
inline void settleOnce()
{
#ifdef QT_CORE_LIB
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
} // namespace tnTestWait

// Waits until the condition holds; true when it does, false when the limit passed first.
inline bool waitUntil(const std::function<bool()>& afCondition, int anLimitMs = tnTestWait::cnDefaultLimitMs)
{
    const auto ltEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(anLimitMs);
    while (!afCondition()) {
        if (std::chrono::steady_clock::now() > ltEnd)
            return afCondition();
        tnTestWait::settleOnce();
    }
    return true;
}

// Runs the event loop for anMs (see above: never the proof that something did not happen).
inline void spinFor(int anMs)
{
    const auto ltEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(anMs);
    while (std::chrono::steady_clock::now() < ltEnd)
        tnTestWait::settleOnce();
}

#ifdef QT_CORE_LIB
// Counts the timer events (ticks) an object receives, as an event filter: each is counted
// before the object handles it, so once two are counted the first has been handled in full.
// Shows that ticks ran, where a test must prove that a tick did nothing.
class tcTimerEventCounter : public QObject
{
public:
    int mnEvents = 0;
    bool eventFilter(QObject*, QEvent* apEvent) override
    {
        if (apEvent->type() == QEvent::Timer)
            ++mnEvents;
        return false;
    }
};
#endif

// Fatal when the condition does not come true within the default limit.
#define WAIT_TRUE(acCondition) ASSERT_TRUE(waitUntil([&] { return bool(acCondition); })) << #acCondition
#define WAIT_EQ(acActual, acExpected)                                                                  \
    ASSERT_TRUE(waitUntil([&] { return (acActual) == (acExpected); }))                                \
        << #acActual " never became " #acExpected

#endif // TESTWAIT_H
