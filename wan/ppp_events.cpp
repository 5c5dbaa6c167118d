// pppd's event scripts: ip-up records the link and completes the WAN, ip-down
// undoes the link's state, keeps traffic totals and re-arms dial on demand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "boot/boot.h"
#include "core/daemon_control.h"
#include "core/user_scripts.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/action.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/file_append.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/led.h"
#include "platform/utils/log.h"
#include "platform/utils/netif.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "services/dns.h"
#include "wan/event_lock.h"
#include "wan/ppp_env.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr size_t DNS_BUF = 256;
// A clock reading up to this value is stored as 0 in ppp_byte_stamp.
constexpr long long CLOCK_NOT_SET = 1087818159LL;

// A peer-given text stored for the web interface: one line.
void store_peer_text(const char *var, const char *key) {
    // An unset variable leaves the key as it was, so the text of an earlier link stays.
    std::optional<std::string> value = getenv_nospace(var);
    if (!value)
        return;
    nvram_set(key, first_line_of(*value, "pppd", key).c_str());
}

// A tunnel keeps the PPP address in its own setting; a PPPoE or modem link's
// PPP address is the WAN address.
void record_local_address(const std::string &ifname, const std::string &local) {
    // The PPP interface gets its address as a single host, whatever the WAN type; the settings
    // below are written only for tunnel, PPPoE and modem links.
    ifconfig(ifname.c_str(), IFUP, local.c_str(), HOST_MASK);
    const WanType &t = wan_type();
    if (!t.tunnel && !t.pppoe && !t.modem)
        return;
    // Keep the previous address in wan_ipaddr_buf before line-level types overwrite wan_ipaddr; a
    // tunnel returns early and leaves wan_ipaddr alone.
    nvram_set("wan_ipaddr_buf", nvram_safe_get("wan_ipaddr"));
    if (t.tunnel) {
        nvram_set(tunnel_key(t, "get_ip").c_str(), local.c_str());
        return;
    }
    nvram_set("wan_ipaddr", local.c_str());
    nvram_set("wan_netmask", HOST_MASK);
    if (t.modem)
        nvram_unset("3gnetmodetoggle");
}

void record_peer_dns() {
    // Either server may be missing or rejected. With neither, an empty list is stored, so servers
    // from an earlier link do not linger.
    std::optional<std::string> dns1 = ppp_env_address("DNS1"), dns2 = ppp_env_address("DNS2");
    std::string list;
    if (dns1)
        list = *dns1;
    if (dns2)
        strspcattach(list, *dns2);
    nvram_set("wan_get_dns", vl_cut(list, DNS_BUF).c_str());
}

// A byte count (decimal digits); anything else counts 0.
long long byte_count(const char *v) {
    // The digits must reach the end of the string: "1200" counts 1200, while "-5" and "12k" count
    // 0.
    if (!v || !*v || strspn(v, "0123456789") != strlen(v))
        return 0;
    return strtoll(v, nullptr, 10);
}

void add_traffic_totals() {
    // The stored totals run on across links: with "1000" in ppp_byte_in and BYTES_RCVD at "250",
    // "1250" is written back. It must run once per link end, or the same bytes are added again.
    long long in = byte_count(nvram_safe_get("ppp_byte_in")) + byte_count(getenv("BYTES_RCVD"));
    long long out = byte_count(nvram_safe_get("ppp_byte_out")) + byte_count(getenv("BYTES_SENT"));
    nvram_set("ppp_byte_in", vl_sprintf("%lld", in).c_str());
    nvram_set("ppp_byte_out", vl_sprintf("%lld", out).c_str());
    long long now = static_cast<long long>(time(nullptr));
    nvram_set("ppp_byte_stamp", vl_sprintf("%lld", now > CLOCK_NOT_SET ? now : 0).c_str());
    nvram_async_commit();
}

// While the PPTP tunnel is down, traffic leaving the physical interface is
// masqueraded; the rule is added once, however often the link drops.
void masquerade_physical_interface() {
    const char *ifname = nvram_safe_get("pptp_ifname");
    if (!valid_ifname(ifname))
        return;
    // iptables -C exits with 0 when the rule is already there, so -A runs only after a nonzero
    // exit.
    if (eval_va_silence("iptables", "-t", "nat", "-C", "POSTROUTING", "-o", ifname, "-j", "MASQUERADE") != 0)
        eval_va("iptables", "-t", "nat", "-A", "POSTROUTING", "-o", ifname, "-j", "MASQUERADE");
}

// Puts the physical interface's gateway, saved in wan_gateway_buf, back in wan_gateway, where
// ip-up had stored the PPP peer. Types other than L2TP and PPTP are left alone.
void restore_physical_route() {
    const char *wan_ifname = nvram_safe_get("wan_ifname");
    WanProto type = wan_type().id;
    if (type == WanProto::L2TP) {
        // The tunnel's DNS list is emptied before dns_to_resolv runs, so that call no longer finds
        // the peer's servers in it.
        nvram_set("wan_get_dns", "");
        dns_to_resolv();
        // The host route to the L2TP server went through the physical gateway; the default route
        // added below takes over.
        del_host_route(wan_ifname, nvram_safe_get("l2tp_server_ip"), nvram_safe_get("wan_gateway_buf"));
        nvram_set("wan_gateway", nvram_safe_get("wan_gateway_buf"));
        add_default_route(wan_ifname, nvram_safe_get("wan_gateway"));
    } else if (type == WanProto::PPTP) {
        // The default route set by ip-up pointed into the tunnel. It goes first, and a new one is
        // added only when the saved gateway is an IPv4 address.
        eval_va("route", "del", "default");
        nvram_set("wan_gateway", nvram_safe_get("wan_gateway_buf"));
        const char *gw = nvram_safe_get("wan_gateway");
        if (sv_valid_ipaddr(gw))
            eval_va("route", "add", "default", "gw", gw);
        masquerade_physical_interface();
    }
}

}  // namespace

}  // namespace wan

// Runs as pppd's ip-up script: it stores what pppd reports in nvram, then hands the interface to
// wan_done. The order matters, because the address, gateway and DNS list are to be in place when
// the WAN is completed.
int ipup_main(int argc, char **argv) {
    using namespace wan;
    // The object lives until the function returns, so its turn spans the nvram writes and
    // wan_done.
    WanEventTurn turn;
    std::string ifname = getenv_nospace("IFNAME").value_or("");
    // A name that fails the check becomes "" and the run goes on, so the interface settings below
    // are then cleared rather than filled with bad text.
    if (!valid_ifname(ifname))
        ifname.clear();
    const char *arg1 = argc > 1 ? argv[1] : "";
    // The modem's "fastpath" call has no PPP link to record: it completes the WAN on the modem's
    // interface and leaves the link file and PPP settings untouched.
    if (argc > 2 && !strcmp(arg1, MODEM_NETIF) && !strcmp(argv[2], "fastpath")) {
        wan_done(MODEM_NETIF);
        return 0;
    }
    stop_process("listen", "activity listener");
    nvram_set("wan_iface", ifname.c_str());
    // The listener is already stopped and wan_iface already stored when a pending action ends the
    // run here.
    if (check_action())
        return -1;
    // The link file is the first record made; if it cannot be written, the run ends before
    // addresses, routes or DNS change. errno is set from the returned code for the failure log.
    if (int err = append_to_file(PPP_LINK_FILE, valid_ifname(arg1) ? arg1 : ""); err != 0) {
        errno = err;
        log_file_failure("pppd", "WAN not completed", "append to", PPP_LINK_FILE);
        return err;
    }
    nvram_set("pppd_pppifname", ifname.c_str());
    const WanType &t = wan_type();
    if (t.pppoe)
        nvram_set("pppoe_ifname", ifname.c_str());
    if (std::optional<std::string> local = ppp_env_address("IPLOCAL"))
        record_local_address(ifname, *local);
    if (std::optional<std::string> remote = ppp_env_address("IPREMOTE")) {
        nvram_set("wan_gateway", remote->c_str());
        // PPTP moves the default route from the physical interface into the tunnel;
        // restore_physical_route reverses this on ip-down.
        if (t.id == WanProto::PPTP) {
            eval_va("route", "del", "default");
            add_default_route(ifname.c_str(), remote->c_str());
        }
    }
    record_peer_dns();
    store_peer_text("AC_NAME", "ppp_get_ac");
    store_peer_text("SRV_NAME", "ppp_get_srv");
    // A missing or out-of-range MTU leaves wan_run_mtu as it was.
    if (std::optional<std::string> mtu = getenv_nospace("MTU"); mtu && sv_valid_range(*mtu, 1, 65535))
        nvram_set("wan_run_mtu", mtu->c_str());
    wan_done(ifname.c_str());
    return 0;
}

int ipdown_main(int, char **) {
    using namespace wan;
    if (check_action())
        return -1;
    WanEventTurn turn;
    run_user_scripts_all(".ipdown");
    led_control(4, LED_OFF);
    run_user_scripts_all(".ipdown");
    stop_ddns();
    stop_ntpc();
    // Removes the file that ip-up appended the link's name to.
    remove_file(PPP_LINK_FILE);
    restore_physical_route();
    nvram_set("pppoe_ifname", "");
    nvram_set("pppd_pppifname", "");
    // BYTES_RCVD and BYTES_SENT come from pppd's environment for this script, so the totals have
    // to be updated in this run.
    if (nvram_match("ppp_traffic", "1"))
        add_traffic_totals();
    // With dial on demand, a fresh listener watches the LAN interface for traffic. The old one is
    // stopped first so that two do not run, and ip-up stops this one once a link is up.
    if (nvram_match("ppp_demand", "1") && wan_type().ppp_carried) {
        stop_process("listen", "activity listener");
        launch_background({"listen", nvram_safe_get("lan_ifname")});
    }
    return 1;
}
