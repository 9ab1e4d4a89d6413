/*
 * Opens a shared library with dlopen and looks up its functions. The calls have a fixed order:
 * open(), one resolve() per function, then done(); isOpen() stays false until done() has
 * succeeded. The handle is owned here and closed by done() on failure, else by the destructor.
 */
#include "tcRuntimeLibrary.h"

#include <QByteArray>

#include <dlfcn.h>

tcRuntimeLibrary::tcRuntimeLibrary(const char* apVariable, const char* apDefault, const char* apVersioned,
                                   const QString& arTitle)
    : mpVariable(apVariable)
    , mpDefault(apDefault)
    , mpVersioned(apVersioned)
    , mcTitle(arTitle)
{
}

tcRuntimeLibrary::~tcRuntimeLibrary()
{
    if (mpHandle != nullptr)
        dlclose(mpHandle);
}

QString tcRuntimeLibrary::fileName(const char* apVariable, const char* apDefault)
{
    const QByteArray named = qgetenv(apVariable);
    return named.isEmpty() ? QString(apDefault) : QString::fromLocal8Bit(named);
}

bool tcRuntimeLibrary::open()
{
    mcName = fileName(mpVariable, mpDefault);
    mcMissing.clear();
    // RTLD_NOW makes unresolved dependencies fail here and not at a later call.
    void* handle = dlopen(mcName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    // A file named by the environment variable gets no fallback, so a wrong name shows up as an
    // error.
    if (handle == nullptr && qgetenv(mpVariable).isEmpty())
        handle = dlopen(mpVersioned, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        mcError = QString("%1 \"%2\" is not installed (%3)")
                      .arg(mcTitle, mcName, QString::fromLocal8Bit(reason ? reason : ""));
        return false;
    }
    mpHandle = handle;
    return true;
}

void* tcRuntimeLibrary::symbol(const char* apSymbol)
{
    void* found = mpHandle != nullptr ? dlsym(mpHandle, apSymbol) : nullptr;
    if (found == nullptr && mcMissing.isEmpty())
        mcMissing = apSymbol;
    return found;
}

bool tcRuntimeLibrary::done()
{
    if (!mcMissing.isEmpty() || mpHandle == nullptr) {
        mcError = QString("%1 \"%2\" lacks %3: not installed correctly").arg(mcTitle, mcName, mcMissing);
        if (mpHandle != nullptr)
            dlclose(mpHandle);
        // Cleared so that the destructor does not close the handle again.
        mpHandle = nullptr;
        return false;
    }
    mbComplete = true;
    mcError.clear();
    return true;
}
