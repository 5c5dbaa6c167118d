// Branches of start_wan that configure IP directly: a static address, a DHCP
// client, and the steps the tunnel branches share with them (IPTV interface,
// DHCP before the tunnel).
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/netif.h"
#include "platform/utils/wanface.h"
#include "wan/wan.h"
#include "wan/wan_bringup.h"
#include "wan/wan_common.h"

namespace wan {

void start_static_branch(const WanStart &w) {
    ifconfig(w.wanface.c_str(), IFUP, nvram_safe_get("wan_ipaddr"), nvram_safe_get("wan_netmask"));
    wan_done(w.wanface.c_str());
    log_eval_va("gratarp", w.wanface);
}

void start_dhcp_branch(const WanStart &w) { start_dhcpc(w.wanface.c_str(), nullptr, nullptr); }

void set_iptv_interface() {
    if (nvram_match("pptp_iptv", "1"))
        nvram_set("tvnicfrom", get_wan_carrier().c_str());
    else
        nvram_unset("tvnicfrom");
}

void start_dhcp_first() {
    nvram_set("wan_get_dns", "");
    start_dhcpc(get_wan_carrier().c_str(), nullptr, nullptr);
}

}  // namespace wan
