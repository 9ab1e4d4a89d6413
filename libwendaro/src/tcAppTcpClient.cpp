/*
 * Relays the TCP engine's hooks to the protocol client, which must stay valid until the engine has
 * shut down.
 */
#include "tcAppTcpClient.h"

#include "tcWendaroAppClient.h"

tcAppTcpClient::tcAppTcpClient(tcWendaroAppClient* apClient, const char* apHost, uint16_t anPort)
    : tcTcpClient("ClientIface"), mpClient(apClient)
{
    mnReceiveBufferSize = 0x500000;
    mnSendBufferSize = 0x4000;
    mnActivityTimeout = 0;
    setServer(apHost, anPort);
}

// Must happen here: once the base destructor runs, hook calls no longer reach these overrides.
tcAppTcpClient::~tcAppTcpClient() { shutdownEngine(); }

void tcAppTcpClient::onConnecting() { mpClient->onTcpConnecting(); }

void tcAppTcpClient::onConnected() { mpClient->onTcpConnected(); }

void tcAppTcpClient::onDisconnected(const char* apReason) { mpClient->onTcpDisconnected(apReason); }

int tcAppTcpClient::onData(int, const uint8_t* apData, int anLength)
{
    mpClient->onTcpData(apData, anLength);
    return 0;
}
