/*
 * Turns a name into dotted IPv4 text: an address is returned as given, a malformed name is refused
 * before any lookup, and the rest goes to getaddrinfo.
 */
#include "platform/utils/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"

namespace {
constexpr const char *UNRESOLVED = "0.0.0.0";
}

std::string getIPFromName(const char *name) {
    if (!name)
        return UNRESOLVED;
    if (sv_valid_ipaddr(name))
        return name;
    if (!valid_hostname(name)) {
        vl_loginfo("resolve", "not resolving a name that is no host name");
        return UNRESOLVED;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return UNRESOLVED;
    char text[INET_ADDRSTRLEN] = "";
    const auto *sin = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    std::string result = inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) ? text : UNRESOLVED;
    // The address has been copied into result by now; sin points into this list.
    freeaddrinfo(found);
    return result;
}
