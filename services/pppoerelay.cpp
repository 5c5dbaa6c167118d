// PPPoE relay: row pppoerelay. pppoe-relay carries PPPoE discovery and
// sessions between the LAN bridge (clients) and the side the access
// concentrators are on: the wireless client interface when the router is a
// station, else the WAN interface.
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/router_mode.h"
#include "services/vpn.h"

void start_pppoerelay() {
    stop_pppoerelay();
    if (!nvram_match("pppoerelay_enable", "1")) return;
    std::string server_if = getSTA();
    if (server_if.empty()) server_if = nvram_safe_get("wan_ifname");
    if (!valid_ifname(server_if)) {
        vl_loginfo("pppoe-relay", "no interface name towards the servers: not started");
        return;
    }
    log_eval_va("pppoe-relay", "-S", server_if, "-C", "br0");
}

void stop_pppoerelay() { stop_process("pppoe-relay", "daemon"); }
