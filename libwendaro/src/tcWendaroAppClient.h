// The protocol client of one instance: builds and sends every request, receives,
// dispatches and reassembles what the gauge sends, and owns the TCP client.
#ifndef TCWENDAROAPPCLIENT_H
#define TCWENDAROAPPCLIENT_H

#include "wendaro.h"

#include "tcAppClientParser.h"
#include "tcMsgRateStats.h"
#include "tcTransportTransfer.h"
#include "tcWireView.h"

#include <memory>
#include <mutex>
#include <vector>

class tcAppTcpClient;
class tcWendaroDllObj;

class tcWendaroAppClient
{
public:
    explicit tcWendaroAppClient(tcWendaroDllObj* apOwner);
    ~tcWendaroAppClient();

    int tcp_connect(const char* apHost, uint16_t anPort, uint32_t anWaitMs);
    bool isConnected();
    // Stops and releases the TCP client (disconnected "destructor" when connected).
    void shutdown();

    // Sends one message with the id's protocol version; 0 sent, -1 not sent.
    int sendRequest(uint8_t anId, const std::vector<uint8_t>& acPayload);
    int sendOtgRequest(uint16_t anMask, uint16_t anView);
    int sendRawRequest(bool abStart, uint16_t anCount);
    int sendSpectrumRequest(bool abStart, uint32_t anA, uint32_t anB, uint16_t anC);
    int sendSwitch(uint8_t anId, uint32_t anFlag);
    int sendDac(uint32_t anChannel, uint32_t anValue);

    // Called by the parser with a frame that passed the version check.
    void dispatch(const uint8_t* apFrame);
    void onTransportBlock(const tcWireView& acPayload);
    void releaseTransfer() { mcTransfer.release(); }

    // TCP hooks.
    void onTcpConnecting();
    void onTcpConnected();
    void onTcpDisconnected(const char* apReason);
    void onTcpData(const uint8_t* apData, int anLength);

    tcMsgRateStats& stats() { return mcStats; }
    tcWendaroIddParser& parser() { return mcParser; }
    uint8_t sequence();
    uint32_t messagesSent();

private:
    int sendMessage(std::vector<uint8_t>& arFrame);
    std::shared_ptr<tcAppTcpClient> client();
    void handleRaw(const tcWireView& acPayload);
    void handleSpectrum(const tcWireView& acPayload);
    void handleConfig(uint8_t anId, const tcWireView& acPayload);
    // The callbacks and user context as dispatch() read them for this frame.
    void handleOtg(const tcWireView& acPayload, const CLCallbacks& acCallbacks, void* apUser);
    void handleWaveList(const tcWireView& acPayload);
    void transferComplete();
    void dropped(uint8_t anId, size_t anLength);

    tcWendaroDllObj* mpOwner;
    std::mutex mcClientLock;                        // guards mpClient
    std::shared_ptr<tcAppTcpClient> mpClient;
    std::recursive_mutex mcSendLock;                // sequence, counters, order on the wire
    uint8_t mnSequence = 0;
    uint32_t mnMessagesSent = 0;
    uint32_t mnBytesSent = 0;
    tcAppClientParser mcParser;
    tcTransportTransfer mcTransfer;                 // TCP thread only
    tcMsgRateStats mcStats;
    std::unique_ptr<CLOtgData> mpOtgRecord;   // the OTG record handed to the data callback
};

#endif // TCWENDAROAPPCLIENT_H
