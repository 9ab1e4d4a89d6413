/*
 * Opens the NI-DAQmx C library on first use and reads one named task through a small table of its
 * functions. Both loadTask and readValues call load() first, and a task must have been loaded
 * before readValues can deliver anything. Status codes of the library and the class's own negative
 * results come back through the same int, and errorText turns either kind into words.
 */
#include "tcDaqmxLibrary.h"

#include <QByteArray>

#include <cstdint>

namespace
{
// The vendor's C interface, as its header declares it.
constexpr int32_t kSamplesAvailable = -1;
constexpr double kReadTimeoutS = 1.0;
constexpr uint32_t kGroupByScanNumber = 1;
} // namespace

struct tcDaqmxLibrary::tsApi
{
    int32_t (*loadTask)(const char*, void**);
    int32_t (*clearTask)(void*);
    int32_t (*readAnalogF64)(void*, int32_t, double, uint32_t, double*, uint32_t, int32_t*, uint32_t*);
    int32_t (*getExtendedErrorInfo)(char*, uint32_t);
};

tcDaqmxLibrary::tcDaqmxLibrary()
    : mcLibrary("QUOR_NIDAQMX_LIBRARY", "libnidaqmx.so", "libnidaqmx.so.1", "NI-DAQmx library")
{
}

tcDaqmxLibrary::~tcDaqmxLibrary()
{
    if (mpTask != nullptr && mpApi != nullptr)
        mpApi->clearTask(mpTask);
    delete mpApi;
}

QString tcDaqmxLibrary::libraryName()
{
    return tcRuntimeLibrary::fileName("QUOR_NIDAQMX_LIBRARY", "libnidaqmx.so");
}

bool tcDaqmxLibrary::load()
{
    if (mcLibrary.isOpen())
        return true;
    if (!mcLibrary.open())
        return false;
    // The table stays local until done() accepts the symbols, so a non-null mpApi means that its
    // pointers may be called.
    auto* api = new tsApi;
    mcLibrary.resolve(api->loadTask, "DAQmxLoadTask");
    mcLibrary.resolve(api->clearTask, "DAQmxClearTask");
    mcLibrary.resolve(api->readAnalogF64, "DAQmxReadAnalogF64");
    mcLibrary.resolve(api->getExtendedErrorInfo, "DAQmxGetExtendedErrorInfo");
    if (!mcLibrary.done()) {
        delete api;
        return false;
    }
    mpApi = api;
    return true;
}

int tcDaqmxLibrary::loadTask(const QString& arTaskName)
{
    if (!load())
        return eNotInstalled;
    // The old task goes first, so hasTask() is false after a failed load instead of still standing
    // for the earlier task.
    if (mpTask != nullptr) {
        mpApi->clearTask(mpTask);
        mpTask = nullptr;
    }
    void* task = nullptr;
    const int32_t status = mpApi->loadTask(arTaskName.toLocal8Bit().constData(), &task);
    if (status == 0)
        mpTask = task;
    else if (task != nullptr)
        mpApi->clearTask(task);
    return status;
}

int tcDaqmxLibrary::readValues(double* apData, int& arSamplesRead)
{
    for (int i = 0; i < kValues; ++i)
        apData[i] = 0.0;
    arSamplesRead = 0;
    if (!load())
        return eNotInstalled;
    if (mpTask == nullptr)
        return eNoTask;
    int32_t read = 0;
    // kValues is the room in apData, counted in doubles, and so bounds the read. Grouping by scan
    // number puts one sample of each channel side by side.
    const int32_t status = mpApi->readAnalogF64(mpTask, kSamplesAvailable, kReadTimeoutS, kGroupByScanNumber, apData,
                                                kValues, &read, nullptr);
    arSamplesRead = read;
    return status;
}

QString tcDaqmxLibrary::errorText(int anStatus)
{
    if (anStatus == eNotInstalled || mpApi == nullptr)
        return mcLibrary.error();
    if (anStatus == eNoTask)
        return "No DAQmx task loaded";
    char buffer[kErrorBufferSize] = {};
    // The status is not passed on: the text describes the library's latest failure, so ask before
    // making another call.
    mpApi->getExtendedErrorInfo(buffer, kErrorBufferSize);
    buffer[kErrorBufferSize - 1] = '\0';
    return QString::fromLocal8Bit(buffer);
}
