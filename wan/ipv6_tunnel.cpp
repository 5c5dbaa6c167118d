// The IPv6 tunnels over the IPv4 WAN: the manually configured 6in4 tunnel
// "ip6tun" to a tunnel broker, and the removal of every tunnel type.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"
#include "wan/ipv6_values.h"
#include "wan/wan.h"

namespace wan {

namespace {

constexpr const char *TUNNEL = "ip6tun";
constexpr size_t ADDR_BUF = 64;
constexpr int MIN_MTU = 68, MAX_MTU = 65535;

// `ipv6_mtu` when set, else `wan_mtu` (1500 when unset) less the 20 bytes of
// the outer IPv4 header.
std::string tunnel_mtu() {
    if (*nvram_safe_get("ipv6_mtu")) {
        if (std::optional<int> mtu = setting_in_range("ipv6_mtu", MIN_MTU, MAX_MTU))
            return std::to_string(*mtu);
        vl_loginfo("ipv6", "ipv6_mtu is no MTU, the WAN's is used");
    }
    int wan_mtu = setting_in_range("wan_mtu", MIN_MTU, MAX_MTU).value_or(1500);
    return std::to_string(wan_mtu - 20);
}

// "ADDRESS/LEN" from two settings, when the first is an IPv6 address and the
// second a prefix length.
std::optional<std::string> address_with_len(const char *addr_key, const char *len_key) {
    const char *addr = nvram_safe_get(addr_key);
    if (!valid_ipv6(addr) || !setting_in_range(len_key, 0, 128)) {
        vl_loginfo("ipv6", "%s/%s is no IPv6 address and prefix length, not added", addr_key, len_key);
        return std::nullopt;
    }
    return vl_cut(vl_sprintf("%s/%s", addr, nvram_safe_get(len_key)), ADDR_BUF);
}

}  // namespace

}  // namespace wan

void stop_ipv6_tunnel(const char *ifname) {
    const bool automatic = nvram_match("ipv6_typ", "ipv6rd") || nvram_match("ipv6_typ", "ipv6to4");
    if (automatic && ifname && valid_ifname(ifname))
        eval_va("ip", "tunnel", "del", ifname);
    if (nvram_match("ipv6_typ", "ipv6in4"))
        eval_va("ip", "tunnel", "del", wan::TUNNEL);
    const char *lan = nvram_safe_get("lan_ifname");
    if (automatic && valid_ifname(lan))
        eval_va("ip", "-6", "addr", "flush", "dev", lan, "scope", "global");
}

void start_ipv6_tunnel(const char *ifname) {
    using namespace wan;
    std::string mtu = tunnel_mtu();
    stop_ipv6_tunnel(ifname);
    const char *remote = nvram_safe_get("ipv6_tun_end_ipv4");
    if (!sv_valid_ipaddr(remote)) {
        vl_loginfo("ipv6", "ipv6_tun_end_ipv4 is no IPv4 address, no tunnel");
        return;
    }
    eval_va("ip", "tunnel", "add", TUNNEL, "mode", "sit", "ttl", "64", "local", get_wan_ipaddr(), "remote", remote);
    eval_va("ip", "link", "set", TUNNEL, "mtu", mtu);
    eval_va("ip", "link", "set", TUNNEL, "up");
    if (auto client = address_with_len("ipv6_tun_client_addr", "ipv6_tun_client_addr_pref"))
        eval_va("ip", "-6", "addr", "add", *client, "dev", TUNNEL);
    const char *lan = nvram_safe_get("lan_ifname");
    if (auto prefix = address_with_len("ipv6_prefix", "ipv6_pf_len"); prefix && valid_ifname(lan))
        eval_va("ip", "-6", "addr", "add", *prefix, "dev", lan);
    eval_va("ip", "-6", "route", "add", "2000::/3", "dev", TUNNEL);
}
