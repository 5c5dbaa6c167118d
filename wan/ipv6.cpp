// start_ipv6 / stop_ipv6: the IPv6 stack's modules, and IPv6 switched on or
// off, with router advertisements accepted on the interface facing upstream;
// the stop also ends the LAN's router advertisements and DHCPv6 server.
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr const char *IPV6_MODULES =
    "ipv6 tunnel4 ip_tunnel sit xfrm_algo esp6 ah6 mip6 tunnel6 ip6_tunnel xfrm6_mode_beet xfrm6_mode_ro "
    "xfrm6_mode_transport xfrm6_mode_tunnel xfrm6_tunnel xfrm_ipcomp ipcomp6";
// Unloaded in this order (the list the firmware has always used).
constexpr const char *IPV6_MODULES_UNLOAD =
    "ipcomp6 xfrm6_tunnel xfrm6_mode_tunnel xfrm6_mode_transport xfrm6_mode xfrm6_mode_beet ip6_tunnel tunnel6 "
    "mip6 ah6 esp6 ipv6";
constexpr const char *DISABLE_IPV6 = "/proc/sys/net/ipv6/conf/all/disable_ipv6";

// The LAN bridge without a WAN, else the WAN face.
std::string upstream_interface() {
    return wan_type().disabled ? nvram_safe_get("lan_ifname") : safe_get_wan_face();
}

void set_accept_ra(const std::string &ifname, const char *value) {
    if (valid_ifname(ifname))
        writevaproc(value, "/proc/sys/net/ipv6/conf/%s/accept_ra", ifname.c_str());
    else
        vl_loginfo("ipv6", "no valid upstream interface, accept_ra left as it is");
}

}  // namespace

}  // namespace wan

void start_ipv6() {
    using namespace wan;
    if (nvram_match("ipv6_enable", "0")) {
        writeproc(DISABLE_IPV6, "1");
        return;
    }
    insmod(IPV6_MODULES);
    set_accept_ra(upstream_interface(), "2");
    writeproc(DISABLE_IPV6, "0");
    vl_loginfo("ipv6", "successfully started");
}

void stop_ipv6() {
    using namespace wan;
    // The LAN's IPv6 daemons end with the stack (the shutdown stops IPv6 last).
    stop_radvd();
    stop_dhcp6s();
    rmmod(IPV6_MODULES_UNLOAD);
    set_accept_ra(upstream_interface(), "1");
    writeproc(DISABLE_IPV6, "1");
    vl_loginfo("ipv6", "successfully stopped");
}
