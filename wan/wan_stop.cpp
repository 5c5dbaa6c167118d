// stop_wan: ends every link daemon and WAN-bound service and takes the WAN face
// down; stop_dhcpc: ends the main DHCP client.
#include <signal.h>

#include "boot/boot.h"
#include "core/steps.h"
#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/led.h"
#include "platform/utils/log.h"
#include "platform/utils/netif.h"
#include "platform/utils/netnames.h"
#include "platform/utils/pidfile.h"
#include "platform/utils/wanface.h"
#include "services/vpn.h"
#include "wan/event_lock.h"
#include "wan/mobile.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace {

// What the WAN stop ends, in this order: the WAN-bound services and the
// firewall; then (after the IPv6 tunnel over the WAN face) every link
// daemon, the time client and the redial watcher.
constexpr Step WAN_STOP_STEPS[] = {
    {"stop_openvpnserverwan", stop_openvpnserverwan},
    {"stop_openvpn_wandone", stop_openvpn_wandone},
    {"stop_dhcpfwd", stop_dhcpfwd},
    // What wan_done started on the WAN face: the multicast proxy (its upstream)
    // and the DHCPv6 client (its lease), so that a shutdown leaves neither.
    {"stop_igmprt", stop_igmprt},
    {"stop_dhcp6c", stop_dhcp6c},
    {"stop_modem_data_mode", wan::stop_modem_data_mode},
    {"stop_firewall", stop_firewall},
};
constexpr Step WAN_LINK_STOP_STEPS[] = {
    {"stop_pppoe", stop_pppoe},
    {"stop_pppoe_dual", stop_pppoe_dual},
    {"stop_l2tp", stop_l2tp},
    {"stop_dhcpc", stop_dhcpc},
    {"stop_heartbeat", stop_heartbeat},
    {"stop_pptp", stop_pptp},
    {"stop_ntpc", stop_ntpc},
    {"stop_redial", stop_redial},
};

}  // namespace

void stop_wan() {
    using namespace wan;
    WanEventTurn turn;
    std::string wanface = safe_get_wan_face();
    nvram_set("wanup", "0");
    led_control(4, LED_OFF);
    remove_file(WAN_UPTIME_FILE);
    run_steps(WAN_STOP_STEPS);
    stop_ipv6_tunnel(wanface.c_str());
    run_steps(WAN_LINK_STOP_STEPS);
    nvram_set("wan_get_dns", "");
    nvram_set("pppd_pppifname", "");
    if (valid_ifname(wanface)) {
        ifconfig(wanface.c_str(), 0, nullptr, nullptr);
        eval_va("ifconfig", wanface, "down");
    }
}

void stop_dhcpc() {
    using namespace wan;
    pid_t pid = read_pid_file(DHCPC_PIDFILE);
    if (pid > 0) {
        // A stale pid file must not make us signal whatever now has that number.
        if (signal_pid_named(pid, "udhcpc", SIGTERM) == 0)
            vl_loginfo("udhcpc", "udhcp client process successfully stopped");
        else
            vl_loginfo("udhcpc", "pid file names no running udhcp client, nothing stopped");
    }
    if (nvram_match("3gdata", "sierradirectip"))
        hangup_direct_ip();
}
