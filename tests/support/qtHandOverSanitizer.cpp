// Built into the shared test entry point of the thread-sanitizer build only.
//
// What the sanitizer learns here, and how:
// - A queued signal: the emitting thread releases on an address of the sender's when the
//   emission begins (Qt's signal-spy callback), before Qt queues the call; the receiving
//   thread acquires on that address just before Qt delivers the call (Qt's event-notify
//   callback). Everything the emitter did before emitting thus happens before the slot, as
//   Qt's own locks guarantee.
// - The copies of the signal's arguments are made after that release, into memory only the
//   queued call owns. The emitter releases again when the emission ends (the spy's end
//   callback), so a slot that runs after that sees the copies as handed over, however long
//   ago they were made. A slot that runs while the emission is still under way can be
//   reported on them; tests/tsan.supp names the Qt function that makes them, which such a
//   report can always name, since the copy is then recent in the emitter's history.
// - Memory Qt itself allocates, copies and frees (events, argument storage, its containers):
//   the sanitizer leaves accesses made by uninstrumented libraries unchecked
//   (ignore_noninstrumented_modules, set below); the pthread locks they take it still follows.
// - A thread's end: its QThread's finished() releases on the QThread object, and whoever
//   waited for the thread acquires on it (marked where it waits): a wait that finds the
//   thread already ended passes no lock the sanitizer sees.
// - deleteLater() from another thread: the caller releases on the object (marked where it
//   is called), the deleting thread acquires on it before the deletion.
// Functors queued with invokeMethod or singleShot, and thread-pool tasks, are marked where
// they are started (foundation/tnThreadSanitizer.h).
//
// The key of a queued signal is its sender: coarser than one key per queued call, which Qt
// does not show at the emission. What it can hide: a write the emitting thread makes after
// emitting signal A of an object and before emitting signal B of the same object, raced by
// a slot of A that runs after B was emitted. Calls queued by different objects stay
// unsynchronised. Not covered: blocking queued signal connections (the slot's effects
// reaching the waiting emitter); our product code makes none, its blocking calls are marked
// functors.

#include "qtHandOverSanitizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <private/qobject_p.h>
#include <sanitizer/tsan_interface.h>
#include <cstdint>

extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

namespace
{
// The address the queued calls of one sender meet at. Not the sender itself: the sanitizer
// forgets what was released on memory that is freed, and a sender may be deleted while its
// calls still wait in a queue. Two senders share an address only by a rare collision, which
// would order their calls needlessly.
void* senderKey(const QObject* apSender)
{
    static char scKeys[1 << 16];
    const auto lnHash = (reinterpret_cast<uintptr_t>(apSender) >> 4) * 0x9E3779B97F4A7C15ull;
    return &scKeys[lnHash >> (64 - 16)];
}

bool onEvent(void** apData)
{
    const QEvent* lpEvent = static_cast<const QEvent*>(apData[1]);
    if (!lpEvent)
        return false;
    if (lpEvent->type() == QEvent::DeferredDelete) {
        __tsan_acquire(apData[0]);
    } else if (lpEvent->type() == QEvent::MetaCall) {
        // The sender is not touched: it may be gone by now.
        const QObject* lpSender = static_cast<const QAbstractMetaCallEvent*>(lpEvent)->sender();
        if (lpSender)
            __tsan_acquire(senderKey(lpSender));
    }
    return false;   // Qt delivers the event as usual
}

void onSignalBegin(QObject* apSender, int, void**)
{
    __tsan_release(senderKey(apSender));
    if (qobject_cast<QThread*>(apSender))
        __tsan_release(apSender);   // started() or finished(): see above
}

// Again once Qt has queued the calls, with their copies of the arguments: a slot that runs
// after this sees those copies as handed over too. (The sender is not touched: a slot run
// directly may have deleted it.)
void onSignalEnd(QObject* apSender, int)
{
    __tsan_release(senderKey(apSender));
}

QSignalSpyCallbackSet scCallbacks = { onSignalBegin, nullptr, onSignalEnd, nullptr };
}

void tnQtHandOver::install()
{
    QInternal::registerCallback(QInternal::EventNotifyCallback, onEvent);
    qt_register_signal_spy_callbacks(&scCallbacks);
}
