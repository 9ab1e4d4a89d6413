#ifndef QTHANDOVERSANITIZER_H
#define QTHANDOVERSANITIZER_H

// Thread-sanitizer builds of the test programs only: tells the sanitizer about the hand-overs
// Qt makes between threads for queued signals, which it cannot see itself because the Qt of
// the system is not built with it (its mutexes and semaphores are plain futexes).
namespace tnQtHandOver
{
// Installs the hooks; call once, after the application object exists.
void install();
}

#endif
