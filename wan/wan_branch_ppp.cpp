// Branches of start_wan whose link is PPP: PPPoE, dual PPPoE, PPTP, L2TP, and
// the hand-over to the mobile-broadband start.
#include <cstdio>
#include <string>

#include "boot/boot.h"
#include "core/daemon_control.h"
#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/netif.h"
#include "platform/utils/symlink.h"
#include "platform/utils/wanface.h"
#include "services/auxiliary.h"
#include "wan/event_lock.h"
#include "wan/ppp_secrets.h"
#include "wan/tunnel_server.h"
#include "wan/vdsl_vlans.h"
#include "wan/wan.h"
#include "wan/wan_bringup.h"
#include "wan/wan_common.h"
#include "wan/wan_demand.h"

namespace wan {

namespace {

constexpr int DHCP_FIRST_WAIT = 60;

// The interface PPPoE runs on: the VDSL Internet VLAN, or the WAN interface.
std::string pppoe_interface(const WanStart &w) {
    std::string base = vdsl_base(w.wanif);
    if (!nvram_match("wan_vdsl", "1")) {
        // Without VDSL, VLANs left from an earlier VDSL set-up are removed before PPPoE runs on
        // the plain WAN interface.
        remove_vdsl_vlans(base);
        return w.wanif;
    }
    // IPTV gets a DHCP client of its own, with a separate pidfile and script from the main one.
    // The script is a link to RC_PROGRAM and has to exist before the client can call it.
    if (nvram_match("dtag_vlan8", "1") && nvram_match("dtag_bng", "0")) {
        std::string iptv = make_vdsl_vlan(base, 8);
        nvram_set("tvnicfrom", iptv.c_str());
        force_symlink(RC_PROGRAM, DHCPC_TV_SCRIPT);
        start_dhcpc(iptv.c_str(), DHCPC_TV_PIDFILE, DHCPC_TV_SCRIPT);
    }
    return make_vdsl_vlan(base, 7);
}

// The lease comes with the client's bound event, which takes its turn meanwhile.
void wait_for_dhcp_lease() {
    // start_wan holds the event turn while this runs. Without the pause the bound event could not
    // be handled, and the loop would run to its limit.
    WanEventPause pause;
    // Ends as soon as dhcpc_done is 1, or after 60 checks a second apart; the caller goes on in
    // both cases.
    for (int i = 0; i < DHCP_FIRST_WAIT && !nvram_match("dhcpc_done", "1"); ++i)
        wait_seconds(1);
}

}  // namespace

void start_pppoe_branch(const WanStart &w) {
    // The setting is in minutes and the options take seconds: 5 becomes 300.
    std::string idle = std::to_string(nvram_geti("ppp_idletime") * 60);
    std::string user = ppp_user(), password = ppp_password();
    make_ppp_dir();
    // The interface is settled first, because its name goes into the options file that pppd reads
    // below.
    std::string pppoe_if = pppoe_interface(w);
    write_pppoe_options(pppoe_if.c_str(), PPPOE_SINGLE, idle.c_str(), user.c_str(), password.c_str());
    link_ppp_event_scripts();
    remove_ppp_leftovers();
    stop_dhcpc();
    stop_pptp();
    stop_process("pppd", "PPP daemon");
    start_pppmodules();
    log_eval_va("pppd", "file", "/tmp/ppp/options.pppoe");
    // In mode 1 the redial daemon is left alone, since start_redial would stop the one already
    // running.
    if (nvram_match("ppp_demand", "1"))
        demand_dial_completion("start_pppoe");
    else if (w.mode != 1)
        start_redial();
}

void start_pppoe_dual_branch(const WanStart &w) {
    set_iptv_interface();
    // With DHCP this branch only starts the client and does not dial; the rest is for a static
    // address.
    if (nvram_match("pptp_use_dhcp", "1")) {
        start_dhcp_first();
        return;
    }
    std::string ifname = get_wan_carrier();
    const char *gw = nvram_safe_get("pptp_wan_gateway_static");
    ifconfig(ifname.c_str(), IFUP, nvram_safe_get("wan_ipaddr_static"), nvram_safe_get("wan_netmask_static"));
    dns_to_resolv();
    add_dns_host_routes(ifname.c_str(), gw);
    // The DNS servers stay reachable through their host routes once the default route is gone.
    del_default_route(ifname.c_str(), gw);
    start_firewall();
    start_pppoe_dual(w.mode);
}

void start_pptp_branch(const WanStart &w) {
    set_iptv_interface();
    stop_dhcpc();
    stop_pppoe();
    stop_vpn_modules();
    std::string user = ppp_user(), password = ppp_password();
    // A redial takes the modules, secret files and IP forwarding to be in place from the earlier
    // full start.
    if (w.mode != 1) {
        start_pppmodules();
        insmod("gre pptp");
        write_pptp_options(nvram_safe_get("pptp_server_name"), user.c_str());
        // Without the secret files pppd has no login, so the branch ends before it touches the
        // interface; start_wan still runs its final steps.
        if (!write_ppp_secret_files("pptp", "PPTP link not started", user, password))
            return;
        enable_ip_forward("pptp");
    }
    std::string ifname = get_wan_carrier();
    nvram_set("pptp_ifname", ifname.c_str());
    if (nvram_match("pptp_use_dhcp", "1")) {
        nvram_set("wan_get_dns", "");
        // Cleared before the client starts, or a 1 left by an earlier lease would end the wait at
        // once.
        nvram_unset("dhcpc_done");
        start_dhcpc(ifname.c_str(), nullptr, nullptr);
        wait_for_dhcp_lease();
        stop_dhcpc();
        // The options written above named the server by pptp_server_name; they are rewritten with
        // pptp_server_ip before pppd reads them.
        write_pptp_options(nvram_safe_get("pptp_server_ip"), user.c_str());
    } else {
        resolve_tunnel_server_statically(*w.type, ifname.c_str());
    }
    log_eval_va("pppd", "file", "/tmp/ppp/options.pptp");
    if (nvram_match("ppp_demand", "1")) {
        // A start asked for through action_service dials at once, and the key is then cleared so
        // that a later start does not dial by force again.
        if (nvram_match("action_service", "start_pptp") || nvram_match("action_service", "start_l2tp")) {
            start_force_to_dial();
            nvram_unset("action_service");
        } else {
            launch_background({"listen", nvram_safe_get("lan_ifname")});
        }
    }
    stop_wland();
    stop_firewall();
    start_firewall();
    start_wland();
}

void start_l2tp_branch(const WanStart &w) {
    set_iptv_interface();
    // With DHCP the L2TP start is not called from here; only the client is launched.
    if (nvram_match("l2tp_use_dhcp", "1"))
        start_dhcp_first();
    else
        start_l2tp(w.mode);
}

void start_3g_branch(const WanStart &w) { start_3g(w.mode); }

}  // namespace wan
