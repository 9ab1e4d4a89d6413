// The machine's IPv4 adapters (getifaddrs): up, not loopback, first address each.
#ifndef TNPOSIXADAPTERS_H
#define TNPOSIXADAPTERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace tnPosixAdapters
{
struct tsAdapter {
    std::string name;
    int index = 0;
    uint32_t address = 0;   // host order
};

std::vector<tsAdapter> ipv4Adapters();
}

#endif // TNPOSIXADAPTERS_H
