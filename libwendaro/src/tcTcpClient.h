// Single-slot TCP client: connects to one server and reconnects whenever the
// connection is lost, until it is destroyed.
#ifndef TCTCPCLIENT_H
#define TCTCPCLIENT_H

#include "tcTcp.h"

class tcTcpClient : public tcTcp
{
public:
    explicit tcTcpClient(const char* apName);
    void setServer(const char* apHost, uint16_t anPort);

protected:
    void run() override;
    bool connectToServer();

private:
    std::atomic<uint32_t> mnServerAddress{0};
    std::atomic<uint16_t> mnServerPort{0};
};

#endif // TCTCPCLIENT_H
