// Routing of the library's log text: every line goes to the log callback of the
// log target, the most recently created instance. The target is read and changed
// under one process-wide lock, held across the callback, so an instance can never
// be destroyed while a line is being delivered to it.
#ifndef TCWENDAROLOG_H
#define TCWENDAROLOG_H

class tcWendaroDllObj;

class tcWendaroLog
{
public:
    static void setTarget(tcWendaroDllObj* apInstance);
    // Clears the target when it is apInstance (waits for a line being delivered).
    static void clearTarget(tcWendaroDllObj* apInstance);
    static void write(int anLevel, const char* apFormat, ...) __attribute__((format(printf, 2, 3)));
};

#endif // TCWENDAROLOG_H
