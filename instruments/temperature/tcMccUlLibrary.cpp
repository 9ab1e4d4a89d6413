/*
 * Drives one Measurement Computing board through the uldaq C library, which is opened at run time.
 * connectBoard picks a board from the inventory and leaves its handle in mnDevice; tInScan needs
 * that handle, and disconnect gives it back. A zero mnDevice means that no board is held. Results
 * are either the library's own codes or eNotInstalled and eNoBoard, and errorMessage accepts both.
 */
#include "tcMccUlLibrary.h"

#include <QByteArray>
#include <QDebug>

#include <cstring>
#include <vector>

namespace
{
// The vendor's C interface, as its header declares it.
typedef long long tnDaqDeviceHandle;
typedef int tnUlError;
constexpr int kAnyInterface = 7;      // USB | Bluetooth | Ethernet
constexpr int kTempScaleCelsius = 1;
constexpr int kTInArrayDefault = 0;
constexpr int kDevConfigVersionString = 2000;
constexpr unsigned kFirmwareMain = 0;
constexpr int kErrorTextLength = 512;
constexpr int kMaxChannels = 8;
constexpr unsigned kMaxBoards = 64;

// The library fills arrays of this struct and takes it by value, so the order, types and sizes of
// the fields must match its own declaration exactly.
struct tsDaqDeviceDescriptor
{
    char productName[64];
    unsigned int productId;
    int devInterface;
    char devString[64];
    char uniqueId[64];
    char reserved[512];
};
} // namespace

struct tcMccUlLibrary::tsApi
{
    tnUlError (*getDaqDeviceInventory)(int, tsDaqDeviceDescriptor*, unsigned int*);
    tnDaqDeviceHandle (*createDaqDevice)(tsDaqDeviceDescriptor);
    tnUlError (*connectDaqDevice)(tnDaqDeviceHandle);
    tnUlError (*disconnectDaqDevice)(tnDaqDeviceHandle);
    tnUlError (*releaseDaqDevice)(tnDaqDeviceHandle);
    tnUlError (*isDaqDeviceConnected)(tnDaqDeviceHandle, int*);
    tnUlError (*tInArray)(tnDaqDeviceHandle, int, int, int, int, double*);
    tnUlError (*getErrMsg)(tnUlError, char*);
    tnUlError (*devGetConfigStr)(tnDaqDeviceHandle, int, unsigned int, char*, unsigned int*);
};

tcMccUlLibrary::tcMccUlLibrary()
    : mcLibrary("QUOR_ULDAQ_LIBRARY", "libuldaq.so", "libuldaq.so.1", "Measurement Computing library")
{
}

tcMccUlLibrary::~tcMccUlLibrary()
{
    // Must come before the table is deleted, because it calls through mpApi.
    disconnect();
    delete mpApi;
}

QString tcMccUlLibrary::libraryName()
{
    return tcRuntimeLibrary::fileName("QUOR_ULDAQ_LIBRARY", "libuldaq.so");
}

bool tcMccUlLibrary::load()
{
    if (mcLibrary.isOpen())
        return true;
    if (!mcLibrary.open())
        return false;
    auto* api = new tsApi;
    mcLibrary.resolve(api->getDaqDeviceInventory, "ulGetDaqDeviceInventory");
    mcLibrary.resolve(api->createDaqDevice, "ulCreateDaqDevice");
    mcLibrary.resolve(api->connectDaqDevice, "ulConnectDaqDevice");
    mcLibrary.resolve(api->disconnectDaqDevice, "ulDisconnectDaqDevice");
    mcLibrary.resolve(api->releaseDaqDevice, "ulReleaseDaqDevice");
    mcLibrary.resolve(api->isDaqDeviceConnected, "ulIsDaqDeviceConnected");
    mcLibrary.resolve(api->tInArray, "ulTInArray");
    mcLibrary.resolve(api->getErrMsg, "ulGetErrMsg");
    mcLibrary.resolve(api->devGetConfigStr, "ulDevGetConfigStr");
    if (!mcLibrary.done()) {
        delete api;
        return false;
    }
    mpApi = api;
    return true;
}

// anBoard is a zero-based position in the inventory taken here, so the same number can mean
// another board once the set of attached boards changes.
int tcMccUlLibrary::connectBoard(int anBoard)
{
    if (!load())
        return eNotInstalled;
    // Gives back the board held so far; otherwise its handle would be lost when mnDevice is
    // overwritten.
    disconnect();
    unsigned int count = 0;
    // This first call only asks for the number of boards. Its result is not examined, since the
    // second call overwrites err and decides.
    tnUlError err = mpApi->getDaqDeviceInventory(kAnyInterface, nullptr, &count);
    if (count > kMaxBoards)
        count = kMaxBoards;
    // One entry more than counted, so the array is never empty: 3 boards give 4 entries, and a
    // count of 100 is cut to 64 and gives 65.
    std::vector<tsDaqDeviceDescriptor> found(count + 1);
    count = unsigned(found.size());
    err = mpApi->getDaqDeviceInventory(kAnyInterface, found.data(), &count);
    if (err != 0)
        return err;
    // count now holds what the second call reported. With 2 boards, numbers 0 and 1 pass and 2 is
    // refused; the size check also covers a count larger than the array.
    if (anBoard < 0 || unsigned(anBoard) >= count || unsigned(anBoard) >= found.size())
        return eNoBoard;
    tsDaqDeviceDescriptor descriptor = found[size_t(anBoard)];
    descriptor.productName[sizeof descriptor.productName - 1] = '\0';
    descriptor.uniqueId[sizeof descriptor.uniqueId - 1] = '\0';
    const tnDaqDeviceHandle device = mpApi->createDaqDevice(descriptor);
    if (device == 0)
        return eNoBoard;
    err = mpApi->connectDaqDevice(device);
    if (err != 0) {
        // mnDevice is not set yet, so disconnect() could not release this handle later.
        mpApi->releaseDaqDevice(device);
        return err;
    }
    mnDevice = device;
    mcBoardName = QString::fromLatin1(descriptor.productName);
    mcUniqueId = QString::fromLatin1(descriptor.uniqueId);
    char text[64] = {};
    unsigned int length = sizeof text;
    mcFirmware.clear();
    // The firmware version is optional: if it cannot be read the string stays empty and the
    // connection still succeeds.
    if (mpApi->devGetConfigStr(device, kDevConfigVersionString, kFirmwareMain, text, &length) == 0) {
        text[sizeof text - 1] = '\0';
        mcFirmware = QString::fromLatin1(text);
    }
    return eOk;
}

void tcMccUlLibrary::disconnect()
{
    // Returning on a zero handle lets connectBoard and the destructor call this whether or not a
    // board is held.
    if (mnDevice == 0 || mpApi == nullptr)
        return;
    mpApi->disconnectDaqDevice(mnDevice);
    mpApi->releaseDaqDevice(mnDevice);
    mnDevice = 0;
}

int tcMccUlLibrary::temperatureScale(int& arScale)
{
    if (!load())
        return eNotInstalled;
    // Nothing is queried: tInScan requests Celsius on each scan, and 0 is the value openDevice
    // takes for Celsius.
    arScale = 0;
    return eOk;
}

int tcMccUlLibrary::tInScan(int anLow, int anHigh, float* apData)
{
    if (!load())
        return eNotInstalled;
    if (mnDevice == 0)
        return eNoBoard;
    // The span must fit the local array of eight: 0 to 7 differs by 7 and passes, 0 to 8 is
    // refused.
    if (anLow < 0 || anHigh < anLow || anHigh - anLow >= kMaxChannels)
        return eNoBoard;
    int connected = 0;
    if (mpApi->isDaqDeviceConnected(mnDevice, &connected) == 0 && !connected) {
        // Plugged in again after a loss: connect before scanning.
        const tnUlError err = mpApi->connectDaqDevice(mnDevice);
        if (err != 0)
            return err;
    }
    double values[kMaxChannels] = {};
    const tnUlError err = mpApi->tInArray(mnDevice, anLow, anHigh, kTempScaleCelsius, kTInArrayDefault, values);
    // Values are copied even when the scan failed, so the caller must check the result before
    // using them. apData needs room for anHigh - anLow + 1 floats.
    for (int i = 0; i <= anHigh - anLow; ++i)
        apData[i] = float(values[i]);
    return err;
}

QString tcMccUlLibrary::errorMessage(int anCode)
{
    // The class's own codes are answered first, as they mean nothing to the library's message
    // function.
    if (anCode == eNotInstalled)
        return mcLibrary.error();
    if (anCode == eNoBoard)
        return "No such board";
    if (!load())
        return mcLibrary.error();
    char text[kErrorTextLength + 1] = {};
    if (mpApi->getErrMsg(anCode, text) != 0)
        return QString();
    text[kErrorTextLength] = '\0';
    return QString::fromLatin1(text);
}
