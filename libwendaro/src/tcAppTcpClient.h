// The protocol's TCP client: its hooks feed the frame parser and report
// connection changes to the protocol client.
#ifndef TCAPPTCPCLIENT_H
#define TCAPPTCPCLIENT_H

#include "tcTcpClient.h"

class tcWendaroAppClient;

class tcAppTcpClient : public tcTcpClient
{
public:
    tcAppTcpClient(tcWendaroAppClient* apClient, const char* apHost, uint16_t anPort);
    ~tcAppTcpClient() override;
    // Stops the worker (closing the connection with "destructor") and waits for it.
    void shutdown() { shutdownEngine(); }

protected:
    void onConnecting() override;
    void onConnected() override;
    void onDisconnected(const char* apReason) override;
    int onData(int anSlot, const uint8_t* apData, int anLength) override;

private:
    tcWendaroAppClient* mpClient;
};

#endif // TCAPPTCPCLIENT_H
