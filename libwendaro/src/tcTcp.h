// Generic TCP engine: connection slots, a worker thread, a locked send with retries
// and an activity time-out. Derived classes provide run() and the hooks.
//
// Closing is claimed under the engine lock: whichever thread claims a slot first
// notifies onDisconnected, exactly once; the socket is shut down at once and closed
// only by the worker thread (or after it has ended), so its descriptor can never be
// reused while the worker still polls it.
#ifndef TCTCP_H
#define TCTCP_H

#include "tcMutex.h"
#include "tcThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tcTcp
{
public:
    struct tsSlot {
        std::atomic<bool> inUse{false};
        uint8_t index = 0;
        std::atomic<uint32_t> lastActivity{0};
        std::atomic<uint32_t> largestGap{0};
        uint32_t bytesSent = 0;
        std::atomic<uint32_t> bytesReceived{0};
        uint32_t sendsCompleted = 0;
        uint32_t sendRetries = 0;
        uint32_t connections = 0;
        int socket = -1;
        uint32_t serverAddress = 0;
        void clear(uint8_t anIndex);
    };

    tcTcp(const char* apName, int anSlots);
    virtual ~tcTcp();
    tcTcp(const tcTcp&) = delete;
    tcTcp& operator=(const tcTcp&) = delete;

    int start(int anPriority);
    virtual int send(int anSlot, const void* apData, int anLength);
    // send() without the close: on failure arReason names why and the caller closes
    // the slot with it once it holds no lock of its own.
    int trySend(int anSlot, const void* apData, int anLength, std::string& arReason);
    virtual void closeAll();
    void closeConnection(int anSlot, const char* apReason);
    int checkActivity(int anSlot);
    bool isConnected(int anSlot) const;
    const std::string& name() const { return mcName; }

    bool mbNoDelay = true;
    int mnReceiveBufferSize = 0;
    int mnSendBufferSize = 0;
    uint32_t mnActivityTimeout = 0;
    int mnSendRetryInterval = 50;
    int mnSendTries = 100;

protected:
    virtual void run() = 0;
    virtual void onConnecting() {}
    virtual void onConnected() {}
    virtual void onDisconnected(const char*) {}
    virtual int onData(int, const uint8_t*, int) { return 0; }

    // Ends the engine: closeAll, stop, wake and join the worker. The most derived
    // destructor calls it, while the hooks still exist.
    void shutdownEngine();
    bool stopping() const { return mbStop; }
    bool onWorkerThread() const;
    void closePendingSockets();
    void idle(int anMs);
    int wakeFd() const { return mnWakeFd; }
    // Reads what is waiting on the slot's socket and hands it to onData.
    void receive(int anSlot);
    int slotCount() const { return int(mnSlots); }
    tsSlot& slot(int anSlot) { return mvSlots[size_t(anSlot)]; }

    tcMutex mcLock;   // the engine lock: guards the slots

private:
    class tcTcpThrd : public tcThread
    {
    public:
        tcTcpThrd(const char* apName, tcTcp* apOwner) : tcThread(apName), mpOwner(apOwner) {}

    protected:
        void run() override { mpOwner->run(); }

    private:
        tcTcp* mpOwner;
    };

    std::string mcName;
    size_t mnSlots;
    std::unique_ptr<tsSlot[]> mvSlots;
    std::unique_ptr<tcTcpThrd> mcThread;
    std::atomic<bool> mbStarted{false};
    std::atomic<bool> mbStop{false};
    int mnWakeFd = -1;
    std::vector<int> mvPendingClose;   // guarded by mcLock
    // One receive: up to 64 KiB straight into the parser, so a stream of 8 KiB records
    // costs a fraction of a system call each (plus a terminating 0).
    std::vector<uint8_t> mvReceive;
};

#endif // TCTCP_H
