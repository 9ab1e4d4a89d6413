#include "tcDaqmxLibrary.h"

#include <QByteArray>

#include <dlfcn.h>

#include <cstdint>
#include <type_traits>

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

tcDaqmxLibrary::tcDaqmxLibrary() = default;

tcDaqmxLibrary::~tcDaqmxLibrary()
{
    if (mpTask != nullptr && mpApi != nullptr)
        mpApi->clearTask(mpTask);
    delete mpApi;
    if (mpLibrary != nullptr)
        dlclose(mpLibrary);
}

QString tcDaqmxLibrary::libraryName()
{
    const QByteArray named = qgetenv("QUOR_NIDAQMX_LIBRARY");
    return named.isEmpty() ? QString("libnidaqmx.so") : QString::fromLocal8Bit(named);
}

bool tcDaqmxLibrary::load()
{
    if (mpLibrary != nullptr)
        return true;
    const QString name = libraryName();
    void* library = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && qgetenv("QUOR_NIDAQMX_LIBRARY").isEmpty())
        library = dlopen("libnidaqmx.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        mcLoadError = QString("NI-DAQmx library \"%1\" is not installed (%2)")
                          .arg(name, QString::fromLocal8Bit(reason ? reason : ""));
        return false;
    }
    auto* api = new tsApi;
    QString missing;
    const auto resolve = [&](auto& arFunction, const char* apSymbol) {
        arFunction = reinterpret_cast<std::remove_reference_t<decltype(arFunction)>>(dlsym(library, apSymbol));
        if (arFunction == nullptr && missing.isEmpty())
            missing = apSymbol;
    };
    resolve(api->loadTask, "DAQmxLoadTask");
    resolve(api->clearTask, "DAQmxClearTask");
    resolve(api->readAnalogF64, "DAQmxReadAnalogF64");
    resolve(api->getExtendedErrorInfo, "DAQmxGetExtendedErrorInfo");
    if (!missing.isEmpty()) {
        mcLoadError = QString("NI-DAQmx library \"%1\" lacks %2: not installed correctly").arg(name, missing);
        delete api;
        dlclose(library);
        return false;
    }
    mpLibrary = library;
    mpApi = api;
    mcLoadError.clear();
    return true;
}

int tcDaqmxLibrary::loadTask(const QString& arTaskName)
{
    if (!load())
        return eNotInstalled;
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
    const int32_t status = mpApi->readAnalogF64(mpTask, kSamplesAvailable, kReadTimeoutS, kGroupByScanNumber, apData,
                                                kValues, &read, nullptr);
    arSamplesRead = read;
    return status;
}

QString tcDaqmxLibrary::errorText(int anStatus)
{
    if (anStatus == eNotInstalled || mpApi == nullptr)
        return mcLoadError;
    if (anStatus == eNoTask)
        return "No DAQmx task loaded";
    char buffer[kErrorBufferSize] = {};
    mpApi->getExtendedErrorInfo(buffer, kErrorBufferSize);
    buffer[kErrorBufferSize - 1] = '\0';
    return QString::fromLocal8Bit(buffer);
}
