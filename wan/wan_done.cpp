// wan_done: puts the router in step with a WAN that has its address (routes,
// resolver files, WAN-bound daemons, firewall), and start_wan_service.
#include <cstdio>
#include <string>

#include "boot/boot.h"
#include "core/steps.h"
#include "core/user_scripts.h"
#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/led.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/utils/uptime.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "services/auxiliary.h"
#include "services/dns.h"
#include "services/routing.h"
#include "services/vpn.h"
#include "wan/wan.h"
#include "wan/wan_common.h"
#include "wan/wan_done_steps.h"

namespace wan {

namespace {

constexpr int WAN_LED = 4;
constexpr int DEFAULT_ROUTE_ATTEMPTS = 6;

void remove_old_default_routes(const char *ifname) {
    const WanType &t = wan_type();
    if (t.id == WanProto::L2TP)
        delete_default_routes(nvram_safe_get("wan_ifname"));
    delete_default_routes(ifname);
    if (t.pppoe && check_wan_link(1))
        delete_default_routes(nvram_safe_get("wan_ifname_1"));
}

// A dial-on-demand PPPoE link may not be ready for its route yet: it gets retries.
void add_wan_default_route(const char *ifname) {
    const WanType &t = wan_type();
    if (t.disabled)
        return;
    std::string gw = nvram_safe_get(t.id == WanProto::PPTP ? "pptp_get_ip" : "wan_gateway");
    if (gw == ANY_ADDR)
        return;
    bool retry = t.demand_route_retry && nvram_match("ppp_demand", "1");
    for (int i = 0; i < DEFAULT_ROUTE_ATTEMPTS; ++i) {
        if (add_default_route(ifname, gw.c_str()) == 0 || !retry)
            return;
        wait_seconds(1);
    }
}

void add_tunnel_server_routes() {
    std::string iface = nvram_safe_get("wan_iface");
    const char *gw = nvram_safe_get("wan_gateway");
    WanProto type = wan_type().id;
    if (type == WanProto::PPTP) {
        del_host_route(iface.c_str(), gw, nullptr);
        del_host_route(iface.c_str(), nvram_safe_get("pptp_server_ip"), nullptr);
        add_host_route(iface.c_str(), nvram_safe_get("pptp_get_ip"), nullptr);
    } else if (type == WanProto::L2TP) {
        del_host_route(iface.c_str(), gw, nullptr);
        add_host_route(iface.c_str(), nvram_safe_get("l2tp_get_ip"), nullptr);
        if (nvram_match("l2tp_use_dhcp", "1"))
            add_host_route(nvram_safe_get("wan_ifname"), nvram_safe_get("l2tp_server_ip"),
                           nvram_safe_get("wan_gateway_buf"));
    }
}

// The routes and the daemons that follow the WAN address, restarted first.
constexpr Step WAN_DAEMON_STEPS[] = {
    {"start_set_routes", start_set_routes},
    {"stop_upnp", stop_upnp},
    {"stop_zebra", stop_zebra},
    {"start_zebra", start_zebra},
    {"start_upnp", start_upnp},
    {"stop_wland", stop_wland},
    {"start_wland", start_wland},
};

// The user's own script run after a PPTP link came up (raw script text: the feature).
void run_pptp_custom_ipup() {
    const char *script = nvram_safe_get("pptp_customipup");
    if (wan_type().id != WanProto::PPTP || !*script)
        return;
    constexpr const char *PATH = "/tmp/ppp/sh_pptp_customipup";
    mkdir_p(PPP_DIR, 0700);
    if (write_file_or_log("wan", "pptp_customipup not run", PATH, script, 0744) == 0)
        eval_va(PATH);
}

void apply_lan_stp() {
    const char *lan = nvram_safe_get("lan_ifname");
    br_set_stp_state(lan, getBridgeSTP(lan));
}

void signal_wan_up() {
    led_control(WAN_LED, LED_OFF);
    const WanType &t = wan_type();
    if (t.disabled)
        return;
    led_control(WAN_LED, LED_ON);
    vl_loginfo("wan", "WAN is up. IP: %s", get_wan_ipaddr().c_str());
    if (t.modem) {
        stop_redial();
        start_redial();
    }
}

void write_wan_uptime() {
    write_file_or_log("wan", "WAN up time not recorded", WAN_UPTIME_FILE,
                      vl_sprintf("%lu", static_cast<unsigned long>(system_uptime())));
}

// The multicast proxy is stopped before its start, except on a VDSL WAN with
// `dtag_vlan8` or `dtag_bng` set, where it keeps running.
bool multicast_proxy_stops_first() {
    return nvram_match("wan_vdsl", "0") || (!nvram_match("dtag_vlan8", "1") && !nvram_match("dtag_bng", "1"));
}

// The services bound to the WAN address, restarted once it is known, and the
// firewall last.
constexpr Step WAN_BOUND_STEPS[] = {
    {"restart_dnsmasq", restart_dnsmasq},
    {"stop_openvpn_wandone", stop_openvpn_wandone},
    {"start_openvpn", start_openvpn},
    {"stop_openvpnserverwan", stop_openvpnserverwan},
    {"start_openvpnserverwan", start_openvpnserverwan},
    {"stop_dhcpfwd", stop_dhcpfwd},
    {"start_dhcpfwd", start_dhcpfwd},
    {"stop_radvd", stop_radvd},
    {"start_radvd", start_radvd},
    {"stop_igmprt", stop_igmprt, multicast_proxy_stops_first},
    {"start_igmprt", start_igmprt},
    {"start_duallink", start_duallink},
    {"start_firewall", start_firewall},
};

// start_wan_service: the WAN watchers and dynamic DNS.
constexpr Step WAN_SERVICE_STEPS[] = {
    {"stop_process_monitor", stop_process_monitor},
    {"stop_ddns", stop_ddns},
    {"start_process_monitor", start_process_monitor},
    {"start_ddns", start_ddns},
};

}  // namespace

// Same network under either mask: the LED warns of a WAN/LAN address clash.
bool wan_lan_subnets_clash() {
    std::optional<uint32_t> wan = ipv4_parse(get_wan_ipaddr());
    std::optional<uint32_t> wmask = ipv4_parse(nvram_safe_get("wan_netmask"));
    std::optional<uint32_t> lan = ipv4_parse(nvram_safe_get("lan_ipaddr"));
    std::optional<uint32_t> lmask = ipv4_parse(nvram_safe_get("lan_netmask"));
    if (!wan || *wan == 0 || !lan || wan_type().disabled)
        return false;
    bool same_wan_net = wmask && (*wan & *wmask) == (*lan & *wmask);
    bool same_lan_net = lmask && (*wan & *lmask) == (*lan & *lmask);
    return same_wan_net || same_lan_net;
}

}  // namespace wan

void wan_done(const char *ifname) {
    using namespace wan;
    if (nvram_match("wan_testmode", "1")) {
        fprintf(stderr, "[WAN IF] testmode: skipping wan_done\n");
        return;
    }
    if (!ifname)
        ifname = "";
    remove_old_default_routes(ifname);
    add_wan_default_route(ifname);
    add_tunnel_server_routes();
    dns_to_resolv();
    if (nvram_match("ipv6_enable", "1"))
        setup_wan_ipv6(ifname);
    run_steps(WAN_DAEMON_STEPS);
    run_pptp_custom_ipup();
    apply_lan_stp();
    if (wan_lan_subnets_clash())
        eval_va("ledtool", "5");
    run_user_scripts_all(".ipup");
    signal_wan_up();
    write_wan_uptime();
    nvram_set("wan_iface", nvram_safe_get("wan_ifname"));
    run_steps(WAN_BOUND_STEPS);
    notify_ipv6_tunnel_broker(ifname);
    start_wan_service();
    nvram_set("wanup", "1");
}

void start_wan_service() { run_steps(wan::WAN_SERVICE_STEPS); }
