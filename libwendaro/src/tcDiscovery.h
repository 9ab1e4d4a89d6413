// UDP discovery: broadcasts "query all" on port 2898 from every IPv4 adapter and
// keeps the distinct replies in arrival order. One receive thread, "DiscoveryRX".
#ifndef TCDISCOVERY_H
#define TCDISCOVERY_H

#include "tcMutex.h"
#include "tcThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class tcDiscovery
{
public:
    static constexpr uint16_t kPort = 2898;
    static constexpr size_t kReplySize = 36;

    struct tsDevice {
        uint32_t serial = 0;
        uint32_t sender = 0;   // host order
        uint16_t port = 0;
        char model[9] = {};
    };

    tcDiscovery();
    ~tcDiscovery();

    int open();
    void close();
    bool isOpen() const { return mbOpen; }
    int clearAndQuery();
    int sendQueryAll();
    std::vector<tsDevice> snapshot();
    void onDatagram(const uint8_t* apData, size_t anLength, uint32_t anSender);

private:
    class tcDiscoveryThrd : public tcThread
    {
    public:
        explicit tcDiscoveryThrd(tcDiscovery* apOwner) : tcThread("DiscoveryRX"), mpOwner(apOwner) {}

    protected:
        void run() override { mpOwner->receiveLoop(); }

    private:
        tcDiscovery* mpOwner;
    };

    struct tsSocket {
        int fd = -1;
        int ifIndex = 0;
        uint32_t address = 0;   // 0: the receive-only socket on every address
    };

    int broadcast(const uint8_t* apData, size_t anLength);
    void receiveLoop();
    void closeSockets();

    std::atomic<bool> mbClosing{false};
    std::atomic<bool> mbOpen{false};
    std::unique_ptr<tcDiscoveryThrd> mcThread;
    std::vector<tsSocket> mvSockets;   // fixed while open
    int mnWakeFd = -1;
    uint8_t mvReceive[2000];
    tcMutex mcLock;                    // guards the device list
    std::vector<tsDevice> mvDevices;
    std::atomic<uint32_t> mnSent{0}, mnSendFailures{0}, mnReceived{0}, mnReceiveErrors{0};
};

#endif // TCDISCOVERY_H
