// libFuzzer target: discovery datagrams. The first four bytes are the sender's
// address, the rest is the datagram (at most 2000 bytes, as the receive buffer).
#include "tcDiscovery.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tcDiscovery* spDiscovery = new tcDiscovery;   // never opened: no socket is made
    if (size < 4)
        return 0;
    uint32_t sender;
    std::memcpy(&sender, data, 4);
    const size_t n = std::min<size_t>(size - 4, 2000);
    std::vector<uint8_t> datagram(data + 4, data + 4 + n);
    spDiscovery->onDatagram(datagram.data(), datagram.size(), sender);
    const auto devices = spDiscovery->snapshot();
    for (const auto& d : devices)
        if (std::strlen(d.model) > 8)
            __builtin_trap();
    if (devices.size() > 1000)
        spDiscovery->close();   // keeps the list bounded between runs
    return 0;
}
