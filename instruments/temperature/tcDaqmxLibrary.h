#ifndef TCDAQMXLIBRARY_H
#define TCDAQMXLIBRARY_H

#include "tcRuntimeLibrary.h"

#include <QString>

// Platform layer of the NI 9211 module: NI-DAQmx's C library, loaded at run
// time. A task configured outside the program is loaded by name and read as
// four thermocouple values.
//
// The library is "libnidaqmx.so" (or "libnidaqmx.so.1"); the environment
// variable QUOR_NIDAQMX_LIBRARY names another file. Without it every call fails
// with eNotInstalled and errorText() says so.
class tcDaqmxLibrary
{
public:
    enum teResult { eOk = 0, eNotInstalled = -1, eNoTask = -2 };
    static constexpr int kValues = 4;
    static constexpr int kErrorBufferSize = 2048;

    tcDaqmxLibrary();
    ~tcDaqmxLibrary();
    tcDaqmxLibrary(const tcDaqmxLibrary&) = delete;
    tcDaqmxLibrary& operator=(const tcDaqmxLibrary&) = delete;

    static QString libraryName();

    bool load();
    QString loadError() const { return mcLibrary.error(); }

    int loadTask(const QString& arTaskName);
    bool hasTask() const { return mpTask != nullptr; }
    // Four values (zeroed first) into apData; a negative result is an error.
    int readValues(double* apData, int& arSamplesRead);
    // The text of the last failure: the library's extended error information,
    // or why there is no library or no task.
    QString errorText(int anStatus);

private:
    struct tsApi;
    tcRuntimeLibrary mcLibrary;
    tsApi* mpApi = nullptr;
    void* mpTask = nullptr;
};

#endif // TCDAQMXLIBRARY_H
