#ifndef TNTHREADSANITIZER_H
#define TNTHREADSANITIZER_H

// Hand-overs between threads that pass through Qt's event queues and thread pools, made
// visible to the thread sanitizer. The Qt of the system is not built with the sanitizer, so
// the locks Qt takes when it queues a call or a task are invisible to it, and the data our
// code hands over that way would look unsynchronised. In every other build these functions
// are empty and handOver() gives its argument back unchanged.
//
// Queued signals need nothing here: the test programs of the sanitizer build follow those
// themselves (tests/support). Marked where our code starts them:
// - functors queued with QMetaObject::invokeMethod or QTimer::singleShot: handOver();
// - tasks given to a QThreadPool: release(task) before start(), acquire(this) first in run();
// - deleteLater() from another thread: release(object) before it;
// - the end of a QThread: acquire(&thread) after wait() (its finished() released on it).

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QUOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOR_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUOR_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace tnThreadSanitizer
{
// Everything this thread did so far happens before what follows acquire() on the same address.
inline void release(const void* ap)
{
#ifdef QUOR_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(ap));
#else
    (void)ap;
#endif
}

inline void acquire(const void* ap)
{
#ifdef QUOR_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(ap));
#else
    (void)ap;
#endif
}

#ifdef QUOR_THREAD_SANITIZER
// A functor whose construction, captures included, happens before its call and its
// destruction, whichever thread runs them. Its address is the key: the last copy or move
// is the one Qt keeps and calls.
template <typename F> class tcHandedOver
{
public:
    explicit tcHandedOver(F&& af) : mf(std::move(af)) { release(this); }
    explicit tcHandedOver(const F& af) : mf(af) { release(this); }
    tcHandedOver(tcHandedOver&& ar) : mf(std::move(ar.mf)) { release(this); }
    tcHandedOver(const tcHandedOver& ar) : mf(ar.mf) { release(this); }
    tcHandedOver& operator=(const tcHandedOver&) = delete;
    ~tcHandedOver() { acquire(this); }

    decltype(auto) operator()()
    {
        acquire(this);
        return mf();
    }

private:
    F mf;
};

template <typename F> tcHandedOver<std::decay_t<F>> handOver(F&& af)
{
    return tcHandedOver<std::decay_t<F>>(std::forward<F>(af));
}
#else
template <typename F> F&& handOver(F&& af)
{
    return std::forward<F>(af);
}
#endif
}

#endif
