/*
 * Walks the getifaddrs list once and copies what passes the filter into values, so nothing
 * returned refers to the list once it is freed. A failed query gives an empty vector, the same as
 * no adapters.
 */
#include "tnPosixAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<tnPosixAdapters::tsAdapter> tnPosixAdapters::ipv4Adapters()
{
    std::vector<tsAdapter> adapters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return adapters;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)
            || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        // An interface with two IPv4 addresses appears as two entries with one name; the later one
        // is dropped.
        bool known = false;
        for (const auto& k : adapters)
            known = known || k.name == a->ifa_name;
        if (known)
            continue;
        tsAdapter adapter;
        adapter.name = a->ifa_name;
        adapter.index = int(::if_nametoindex(a->ifa_name));
        adapter.address = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        adapters.push_back(adapter);
    }
    ::freeifaddrs(list);
    return adapters;
}
