// One library instance: the protocol client, the discovery, the caller's callback
// table and user context, and the stores behind the polling exports.
#ifndef TCWENDARODLLOBJ_H
#define TCWENDARODLLOBJ_H

#include "wendaro.h"

#include "tcDiscovery.h"
#include "tcMutex.h"
#include "tcWendaroAppClient.h"

#include <atomic>
#include <mutex>
#include <vector>

class tcWendaroDllObj
{
public:
    static constexpr const char* kVersion = "5.3.0";

    // abOpenDiscovery false leaves the discovery closed (no UDP port taken).
    explicit tcWendaroDllObj(bool abOpenDiscovery = true);
    ~tcWendaroDllObj();
    tcWendaroDllObj(const tcWendaroDllObj&) = delete;
    tcWendaroDllObj& operator=(const tcWendaroDllObj&) = delete;

    int registerCallbacks(void* apUser, const CLCallbacks* apTable);
    CLCallbacks callbacks() const;
    void* user() const;
    void deliverLog(int anLevel, const char* apText);

    int openTcp(const char* apHost, uint16_t anPort);
    bool connected() const { return mbConnected; }
    int locate(CLDeviceInfo* apDevices, int32_t anCapacity);
    int openDevice(uint32_t anSerial, char* apModel, int32_t anLength);
    int messageStats(CLMessageStats* apStats);

    void storeMeasurement(const CLMeasurement& acHead, const CLMeasurement* apForCallback);
    void storeRawData(const CLRawData& acRecord);
    void releaseRawStore();
    int getRawData(uint16_t* apBuffer, int32_t anCount);
    int getMeasurementBytes(void* apOut, size_t anOffset, size_t anBytes);

    void tcp_connecting_func();
    void tcp_connect_func();
    void tcp_disconn_func(const char* apReason);

    tcWendaroAppClient& appClient() { return mcClient; }
    tcDiscovery& discovery() { return mcDiscovery; }
    // Pause between discovery queries; shorter only in tests.
    void setLocateIntervalMs(uint32_t anMs) { mnLocateIntervalMs = anMs; }

private:
    tcMutex mcLock;                       // the instance lock: measurement and raw stores
    mutable std::mutex mcCallbackLock;    // the callback table and the user context
    CLCallbacks mcCallbacks;
    void* mpUser = nullptr;
    std::vector<uint16_t> mvRaw;
    bool mbRawReady = false;
    std::atomic<bool> mbConnected{false};
    bool mbMeasurementValid = false;
    CLMeasurement mcMeasurement;
    std::atomic<uint32_t> mnLocateIntervalMs{1000};
    tcWendaroAppClient mcClient;
    tcDiscovery mcDiscovery;
};

#endif // TCWENDARODLLOBJ_H
