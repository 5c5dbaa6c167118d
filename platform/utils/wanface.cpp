#include "platform/utils/wanface.h"


#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/wan_types.h"

namespace {

// Mobile data modes in which the modem is a network interface, not a serial port.
constexpr const char *MODEM_NETIF_MODES[] = {"sierradirectip", "mbim"};
constexpr const char *MODEM_NETIF = "wwan0";
constexpr const char *NO_ADDRESS = "0.0.0.0";
constexpr const char *LINK_FILES[] = {"/tmp/ppp/link", "/tmp/ppp/link_1"};

bool modem_is_netif() {
    for (const char *mode : MODEM_NETIF_MODES)
        if (nvram_match("3gdata", mode))
            return true;
    return false;
}

}  // namespace

bool wan_proto_is_ppp() {
    const WanType &t = wan_type();
    return t.ppp_carried || (t.modem && !modem_is_netif());
}

std::string get_wan_carrier() {
    std::string sta = getSTA();
    return sta.empty() ? nvram_safe_get("wan_ifname") : sta;
}

std::string safe_get_wan_face() {
    if (wan_proto_is_ppp()) {
        const char *ppp = nvram_safe_get("pppd_pppifname");
        return *ppp ? ppp : "ppp0";
    }
    if (wan_type().modem)
        return MODEM_NETIF;
    // Not `wan_iface`: it names the port of the last completed WAN, which a
    // port change (or a PPP link before) leaves behind.
    return get_wan_carrier();
}

std::string get_wan_ipaddr() {
    const WanType &t = wan_type();
    if (t.disabled)
        return NO_ADDRESS;
    // A tunnel's WAN address is its own end of the PPP link, which it has
    // only while the link is up; `wan_ipaddr` is the physical interface's.
    if (t.tunnel && !f_exists(LINK_FILES[0]))
        return NO_ADDRESS;
    std::string key = t.tunnel ? tunnel_key(t, "get_ip") : "wan_ipaddr";
    const char *addr = nvram_safe_get(key.c_str());
    return sv_valid_ipaddr(addr) ? addr : NO_ADDRESS;
}

int check_wan_link(int num) {
    if (num < 0 || num > 1)
        return 0;
    if (num == 1 || wan_proto_is_ppp())
        return f_exists(LINK_FILES[num]) ? 1 : 0;
    return wanactive(nvram_safe_get("wan_ipaddr")) ? 1 : 0;
}
