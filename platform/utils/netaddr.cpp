// IPv6 address texts and interface addresses, over inet_pton and getifaddrs.
#include "platform/utils/netaddr.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>

bool valid_ipv6(std::string_view text) {
    // INET6_ADDRSTRLEN is 46 with the terminating NUL, so at most 45 characters pass.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    // inet_pton needs a NUL-terminated string, which a string_view does not promise.
    std::string s(text);
    in6_addr a;
    return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

std::string getifaddr_any(const char *ifname, int family) {
    if (!ifname || !*ifname || (family != AF_INET && family != AF_INET6)) return {};
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string found;
    // Stops at the first address that was turned into text.
    for (ifaddrs *ifa = list; ifa && found.empty(); ifa = ifa->ifa_next) {
        // getifaddrs can list an interface without an address, so the pointer is tested before the
        // family is read.
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != family || strcmp(ifa->ifa_name, ifname) != 0)
            continue;
        char text[INET6_ADDRSTRLEN] = "";
        if (family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(ifa->ifa_addr)->sin_addr, text, sizeof text);
        } else {
            const in6_addr &a = reinterpret_cast<sockaddr_in6 *>(ifa->ifa_addr)->sin6_addr;
            if (IN6_IS_ADDR_LINKLOCAL(&a)) continue;
            inet_ntop(AF_INET6, &a, text, sizeof text);
        }
        found = text;
    }
    // The entries belong to the list; found holds its own copy of the text and outlives it.
    freeifaddrs(list);
    return found;
}

std::vector<IfNet> ipv4_interface_networks(const char *except) {
    std::vector<IfNet> nets;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return nets;
    for (ifaddrs *ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || !ifa->ifa_netmask || ifa->ifa_addr->sa_family != AF_INET) continue;
        if (except && strcmp(ifa->ifa_name, except) == 0) continue;
        uint32_t addr = ntohl(reinterpret_cast<sockaddr_in *>(ifa->ifa_addr)->sin_addr.s_addr);
        uint32_t mask = ntohl(reinterpret_cast<sockaddr_in *>(ifa->ifa_netmask)->sin_addr.s_addr);
        nets.push_back({ifa->ifa_name, {addr, mask}});
    }
    freeifaddrs(list);
    return nets;
}
