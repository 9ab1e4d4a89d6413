/*
 * Keeps the latest measurement and raw record for polling callers and passes the same events to
 * the registered callbacks. Incoming data is stored under mcLock first, then the callback runs on
 * the storing thread with that lock released. The callback table and user context have a lock of
 * their own and are read out as copies, so a callback may register a new table without deadlock.
 */
#include "tcWendaroDllObj.h"

#include "tcString.h"
#include "tcWendaroLog.h"
#include "tnPosixTime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

tcWendaroDllObj::tcWendaroDllObj(bool abOpenDiscovery) : mcClient(this)
{
    std::memset(&mcCallbacks, 0, sizeof mcCallbacks);
    std::memset(&mcMeasurement, 0, sizeof mcMeasurement);
    // The table must be zeroed before this, because a log line reads it from here on; the
    // constructor's own line finds no log callback and goes nowhere.
    tcWendaroLog::setTarget(this);
    tcWendaroLog::write(0, "tcWendaroDllObj - Constructor\n");
    if (abOpenDiscovery)
        mcDiscovery.open();
}

tcWendaroDllObj::~tcWendaroDllObj()
{
    tcWendaroLog::write(0, "tcWendaroDllObj - Destructor\n");
    mcDiscovery.close();
    mcClient.shutdown();
    releaseRawStore();
    // Comes last so that lines logged during the shutdown still reach the log callback.
    tcWendaroLog::clearTarget(this);
}

int tcWendaroDllObj::registerCallbacks(void* apUser, const CLCallbacks* apTable)
{
    if (!apTable || apTable->size > sizeof(CLCallbacks) || apTable->version != CL_CALLBACKS_VERSION)
        return -1;
    std::lock_guard<std::mutex> guard(mcCallbackLock);
    mpUser = apUser;
    // Clearing first leaves the entries beyond a shorter caller's table null, which the delivery
    // code here skips. A rejected table leaves the old registration in place.
    std::memset(&mcCallbacks, 0, sizeof mcCallbacks);
    std::memcpy(&mcCallbacks, apTable, apTable->size);
    return 0;
}

CLCallbacks tcWendaroDllObj::callbacks() const
{
    std::lock_guard<std::mutex> guard(mcCallbackLock);
    return mcCallbacks;
}

void* tcWendaroDllObj::user() const
{
    std::lock_guard<std::mutex> guard(mcCallbackLock);
    return mpUser;
}

void tcWendaroDllObj::deliverLog(int anLevel, const char* apText)
{
    const CLCallbacks cb = callbacks();
    if (cb.log)
        cb.log(user(), anLevel, apText);
}

int tcWendaroDllObj::openTcp(const char* apHost, uint16_t anPort)
{
    tcWendaroLog::write(0, "tcWendaroDllObj - open_tcp %s:%d\n", apHost ? apHost : "", int(anPort));
    // Drops unread samples of an earlier connection, even if the connect then fails.
    releaseRawStore();
    return mcClient.tcp_connect(apHost, anPort, 10000);
}

int tcWendaroDllObj::locate(CLDeviceInfo* apDevices, int32_t anCapacity)
{
    if (mcDiscovery.clearAndQuery() != 0)
        return -1;
    tnPosixTime::sleepMs(mnLocateIntervalMs);
    // With the first query this makes five, each followed by a pause, so a call blocks for about 5
    // seconds at the default interval of 1000 ms, even when apDevices is null and the result is 0.
    for (int i = 0; i < 4; ++i) {
        if (mcDiscovery.sendQueryAll() != 0)
            return -1;
        tnPosixTime::sleepMs(mnLocateIntervalMs);
    }
    const auto devices = mcDiscovery.snapshot();
    int n = 0;
    for (const auto& d : devices) {
        if (n >= anCapacity || !apDevices)
            break;
        CLDeviceInfo& info = apDevices[n++];
        std::memset(&info, 0, sizeof info);
        info.ip_address = d.sender;
        std::snprintf(info.ip_text, sizeof info.ip_text, "%s", tcString::dottedAddress(d.sender).c_str());
        info.port = d.port;
        info.serial_number = d.serial;
        std::memcpy(info.model, d.model, 8);
    }
    return n;
}

int tcWendaroDllObj::openDevice(uint32_t anSerial, char* apModel, int32_t anLength)
{
    if (apModel && anLength > 0)
        std::memset(apModel, 0, size_t(anLength));
    // The search covers at most 100 devices and the first match wins; without one, the model
    // buffer stays zeroed.
    std::vector<CLDeviceInfo> devices(100);
    const int n = locate(devices.data(), int32_t(devices.size()));
    for (int i = 0; i < n; ++i) {
        if (devices[size_t(i)].serial_number != anSerial)
            continue;
        if (apModel && anLength > 0)
            std::strncpy(apModel, devices[size_t(i)].model, size_t(anLength));
        return openTcp(devices[size_t(i)].ip_text, devices[size_t(i)].port);
    }
    return -1;
}

int tcWendaroDllObj::messageStats(CLMessageStats* apStats)
{
    if (!apStats)
        return -1;
    const uint32_t size = apStats->size;
    // The size is read beforehand because this clears it too, and the smaller of both sizes keeps
    // the write inside a shorter caller's struct.
    std::memset(apStats, 0, std::min<size_t>(size, sizeof *apStats));
    if (size >= 8)
        apStats->seconds = 1;
    if (size != sizeof(CLMessageStats))
        return -1;
    tcMsgRateStats& s = mcClient.stats();
    apStats->size = sizeof(CLMessageStats);
    apStats->seconds = tcMsgRateStats::kSlots - 1;
    apStats->all_per_s = s.rate(tcMsgRateStats::eAll);
    apStats->spectrum_per_s = s.rate(tcMsgRateStats::eSpectrum);
    apStats->raw_per_s = s.rate(tcMsgRateStats::eRaw);
    apStats->otg_per_s = s.rate(tcMsgRateStats::eOtg);
    apStats->measurement_per_s = s.rate(tcMsgRateStats::eMeasurement);
    apStats->wave_list_per_s = s.rate(tcMsgRateStats::eWaveList);
    apStats->transport_per_s = s.rate(tcMsgRateStats::eTransport);
    return 0;
}

void tcWendaroDllObj::storeMeasurement(const CLMeasurement& acHead, const CLMeasurement* apForCallback)
{
    {
        tcMutex::tcGuard guard(mcLock);
        mbMeasurementValid = true;
        mcMeasurement = acHead;
    }
    const CLCallbacks cb = callbacks();
    if (cb.measurement)
        cb.measurement(user(), apForCallback);
}

void tcWendaroDllObj::storeRawData(const CLRawData& acRecord)
{
    {
        tcMutex::tcGuard guard(mcLock);
        mvRaw.assign(acRecord.samples, acRecord.samples + acRecord.num_samples);
        mbRawReady = true;
    }
    const CLCallbacks cb = callbacks();
    if (cb.rawData)
        cb.rawData(user(), &acRecord);
}

void tcWendaroDllObj::releaseRawStore()
{
    tcMutex::tcGuard guard(mcLock);
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint16_t>().swap(mvRaw);
    mbRawReady = false;
}

int tcWendaroDllObj::getRawData(uint16_t* apBuffer, int32_t anCount)
{
    if (anCount <= 0 || !apBuffer)
        return -1;
    tcMutex::tcGuard guard(mcLock);
    if (!mbRawReady) {
        std::memset(apBuffer, 0, size_t(anCount) * sizeof(uint16_t));
        return -1;
    }
    // Reading consumes the record, including what did not fit: with 1000 samples stored and
    // anCount 600, the call returns 600, the other 400 are dropped, and the next call returns -1
    // with a zeroed buffer unless new data came in.
    const size_t n = std::min<size_t>(size_t(anCount), mvRaw.size());
    std::memcpy(apBuffer, mvRaw.data(), n * sizeof(uint16_t));
    std::vector<uint16_t>().swap(mvRaw);
    mbRawReady = false;
    return int(n);
}

int tcWendaroDllObj::getMeasurementBytes(void* apOut, size_t anOffset, size_t anBytes)
{
    if (!apOut)
        return -1;
    tcMutex::tcGuard guard(mcLock);
    if (!mbMeasurementValid)
        return -1;
    // The caller must keep anOffset + anBytes within CLMeasurement. Unlike the raw record, the
    // measurement survives being read and a new openTcp.
    std::memcpy(apOut, reinterpret_cast<const uint8_t*>(&mcMeasurement) + anOffset, anBytes);
    return 0;
}

void tcWendaroDllObj::tcp_connecting_func() { tcWendaroLog::write(0, "tcWendaroDllObj::tcp_connecting_func\n"); }

void tcWendaroDllObj::tcp_connect_func()
{
    tcWendaroLog::write(0, "tcWendaroDllObj::tcp_connect_func\n");
    // Set before the callback runs, so connected() already returns true inside it.
    mbConnected = true;
    const CLCallbacks cb = callbacks();
    if (cb.connected)
        cb.connected(user());
}

void tcWendaroDllObj::tcp_disconn_func(const char* apReason)
{
    tcWendaroLog::write(0, "tcWendaroDllObj::tcp_disconn_func - %s\n", apReason);
    mbConnected = false;
    const CLCallbacks cb = callbacks();
    if (cb.disconnected)
        cb.disconnected(user(), apReason);
}
