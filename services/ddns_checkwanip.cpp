// checkwanip: the command the dynamic-DNS daemon runs to learn the address
// to publish (it sets INADYN_PROVIDER to the provider's identifier).
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/wanface.h"
#include "services/dns.h"

namespace {

bool wants_ipv6() {
    const char *provider = getenv("INADYN_PROVIDER");
    if (!provider || !strstr(provider, "ipv6")) return false;
    for (const char *typ : {"ipv6native", "ipv6in4", "ipv6pd"})
        if (nvram_match("ipv6_typ", typ)) return true;
    return false;
}

}  // namespace

int checkwanip_main(int, char **) {
    if (!check_wan_link(0)) return -1;
    std::string address = get_wan_ipaddr();  // a tunnel's own address, not its underlay's
    if (wants_ipv6()) {
        std::string face = safe_get_wan_face();
        std::string v6 = getifaddr_any(nvram_match("ipv6_typ", "ipv6in4") ? "ip6tun" : face.c_str(), AF_INET6);
        if (v6.empty()) v6 = getifaddr_any(face.c_str(), AF_INET6);
        if (!v6.empty()) address = v6;
    }
    if (address == "0.0.0.0" || (!sv_valid_ipaddr(address) && !valid_ipv6(address))) return -1;
    printf("%s\n", address.c_str());
    return 0;
}
