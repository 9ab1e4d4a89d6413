#ifndef TCMCCULLIBRARY_H
#define TCMCCULLIBRARY_H

#include "tcRuntimeLibrary.h"

#include <QString>

// Platform layer of the Measurement Computing thermocouple board: the vendor's
// Linux library (uldaq), loaded at run time. It gives the monitor what it needs
// of the board: connection by board number (the index in the library's device
// inventory), board name, unique id and firmware text, the temperature scale
// and a thermocouple scan of channels low to high in degrees C.
//
// The library is "libuldaq.so" (or "libuldaq.so.1"); the environment variable
// QUOR_ULDAQ_LIBRARY names another file. Without it every call fails with
// eNotInstalled and errorMessage() says so.
//
// One object is used by one thread at a time.
class tcMccUlLibrary
{
public:
    enum teResult { eOk = 0, eNotInstalled = -1, eNoBoard = -2 };

    tcMccUlLibrary();
    ~tcMccUlLibrary();
    tcMccUlLibrary(const tcMccUlLibrary&) = delete;
    tcMccUlLibrary& operator=(const tcMccUlLibrary&) = delete;

    static QString libraryName();

    bool load();
    bool isLoaded() const { return mcLibrary.isOpen(); }
    QString loadError() const { return mcLibrary.error(); }

    int connectBoard(int anBoard);
    bool isConnected() const { return mnDevice != 0; }
    void disconnect();

    // 0 (Celsius) in arScale: the library reads thermocouples in the scale each
    // scan asks for, so there is no board setting to get wrong.
    int temperatureScale(int& arScale);
    // Channels anLow..anHigh (at most 8) in degrees C into apData.
    int tInScan(int anLow, int anHigh, float* apData);
    QString errorMessage(int anCode);

    QString boardName() const { return mcBoardName; }
    QString uniqueId() const { return mcUniqueId; }
    QString firmware() const { return mcFirmware; }

private:
    struct tsApi;
    tcRuntimeLibrary mcLibrary;
    tsApi* mpApi = nullptr;
    long long mnDevice = 0;
    QString mcBoardName;
    QString mcUniqueId;
    QString mcFirmware;
};

#endif // TCMCCULLIBRARY_H
