#ifndef TCWENDAROLIBRARY_H
#define TCWENDAROLIBRARY_H

#include <QLibrary>
#include <QString>

#include "wendaro.h"

// The gauge client library, loaded at run time, and the functions the program calls.
//
// The library file is looked up in this order: the path in the environment variable
// QUOR_WENDARO_LIBRARY; "wendaro" through the system's library search (LD_LIBRARY_PATH,
// the linker cache); the file next to the program; the file of the build tree the program
// was built in. Only the 13 functions below are resolved; a missing one fails the load.
class tcWendaroLibrary
{
public:
    static const char* const cEnvironmentVariable;
    // The library's file: looked for beside the program, then through the program's run
    // path and the system's library paths (or only where the environment variable says).
    static const char* const cFileName;

    tcWendaroLibrary();
    ~tcWendaroLibrary();
    tcWendaroLibrary(const tcWendaroLibrary&) = delete;
    tcWendaroLibrary& operator=(const tcWendaroLibrary&) = delete;

    // Loads the library and resolves its functions; true when all of them were found.
    bool load();
    bool isLoaded() const { return mbLoaded; }
    // The file that was loaded, or the last error text when the load failed.
    QString fileName() const { return mcLibrary.fileName(); }
    QString errorString() const { return mcError; }

    decltype(&::CLCreateInstance) mpCreateInstance = nullptr;
    decltype(&::CLDestroyInstance) mpDestroyInstance = nullptr;
    decltype(&::CLGetDllVersion) mpGetDllVersion = nullptr;
    decltype(&::CLRegisterCallbacks) mpRegisterCallbacks = nullptr;
    decltype(&::CLOpenTCPDevice) mpOpenTCPDevice = nullptr;
    decltype(&::CLIsTCPConnected) mpIsTCPConnected = nullptr;
    decltype(&::CLReqCfgCommunications) mpReqCfgCommunications = nullptr;
    decltype(&::CLReqCfgUnitInfo) mpReqCfgUnitInfo = nullptr;
    decltype(&::CLSetSLED) mpSetSLED = nullptr;
    decltype(&::CLSetTracer) mpSetTracer = nullptr;
    decltype(&::CLSetCfgOTGChGain) mpSetCfgOTGChGain = nullptr;
    decltype(&::CLStartOtgData) mpStartOtgData = nullptr;
    decltype(&::CLStopOtgData) mpStopOtgData = nullptr;

private:
    bool tryLoad(const QString& arName);
    bool resolveAll();
    template <typename T> bool resolve(T& arPointer, const char* apSymbol);

    QLibrary mcLibrary;
    QString mcError;
    bool mbLoaded = false;
};

#endif // TCWENDAROLIBRARY_H
