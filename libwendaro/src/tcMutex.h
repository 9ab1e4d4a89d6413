// Recursive lock of the library with a scoped guard.
#ifndef TCMUTEX_H
#define TCMUTEX_H

#include <mutex>

class tcMutex
{
public:
    class tcGuard
    {
    public:
        explicit tcGuard(tcMutex& arMutex) : mrMutex(arMutex) { mrMutex.lock(); }
        ~tcGuard() { unlock(); }
        // May be called before the scope ends: mbHeld then turns the destructor's call into a
        // no-op, so each guard unlocks once.
        void unlock()
        {
            if (mbHeld)
                mrMutex.unlock();
            mbHeld = false;
        }
        tcGuard(const tcGuard&) = delete;
        tcGuard& operator=(const tcGuard&) = delete;

    private:
        tcMutex& mrMutex;
        bool mbHeld = true;
    };

    void lock() { mcMutex.lock(); }
    void unlock() { mcMutex.unlock(); }

private:
    // Recursive, so a thread already holding the lock can enter another method that takes it.
    std::recursive_mutex mcMutex;
};

#endif // TCMUTEX_H
