// start_dhcpfwd / stop_dhcpfwd: the DHCP relay that forwards the LAN's (and
// marked multi-DHCP interfaces') requests to a DHCP server elsewhere, in
// place of the router's own DHCP server.
//
// While it relays, `lan_proto` is "static" (the DNS server then stays off
// the LAN's DHCP). The user's own choice is kept aside in
// `dhcpfwd_lan_proto` and comes back once relaying ends, so the LAN's DHCP
// server returns.
#include <string>
#include <vector>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "platform/utils/wifi_roles.h"
#include "services/dns.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr const char *FACILITY = "dhcpfwd";
constexpr const char *CONF_DIR = "/tmp/dhcp-fwd";
constexpr const char *RUN_DIR = "/var/run/dhcp-fwd";
constexpr const char *CONF = "/tmp/dhcp-fwd/dhcp-fwd.conf";
constexpr const char *SAVED_LAN_PROTO = "dhcpfwd_lan_proto";

constexpr const char *HEADER[] = {
    "user\t\troot",         "group\t\troot",      "chroot\t\t/var/run/dhcp-fwd", "logfile\t\t/tmp/dhcp-fwd.log",
    "loglevel\t1",          "pidfile\t\t/var/run/dhcp-fwd.pid",                  "ulimit core\t0",
    "ulimit stack\t64K",    "ulimit data\t32K",   "ulimit rss\t200K",            "ulimit nproc\t0",
    "ulimit nofile\t0",     "ulimit as\t0",
};

// The router's own DHCP server goes off; the user's choice is kept once.
void lan_dhcp_off() {
    if (!nvram_match("lan_proto", "static") && !nvram_exists(SAVED_LAN_PROTO))
        nvram_set(SAVED_LAN_PROTO, nvram_safe_get("lan_proto"));
    nvram_set("lan_proto", "static");
}

void lan_dhcp_back() {
    const char *saved = nvram_get(SAVED_LAN_PROTO);
    if (!saved)
        return;
    nvram_set("lan_proto", saved);
    nvram_unset(SAVED_LAN_PROTO);
}

// The interfaces of the multi-DHCP entries marked "fwd".
std::vector<std::string> forwarded_interfaces() {
    std::vector<std::string> names;
    int count = nvram_geti("mdhcpd_count");
    for (int i = 0; i < count; ++i) {
        if (get_mdhcp_field(1, i) != "fwd")
            continue;
        std::string name = get_mdhcp_field(0, i);
        if (valid_ifname(name))
            names.push_back(name);
        else
            vl_loginfo(FACILITY, "mdhcpd entry %d: no interface name, not relayed", i);
    }
    return names;
}

// Where the DHCP server is reached; "" for none.
std::string server_interface() {
    if (const char *name = nvram_safe_get("dhcpfwd_ifname"); *name)
        return name;
    const WanProto p = wan_type().id;
    if (p == WanProto::PPPOE)
        return "ppp0";
    if (!getWET().empty())
        return "";
    if (p == WanProto::MOBILE_BROADBAND)
        return nvram_match("3gdata", "qmi") ? MODEM_NETIF : "ppp0";
    if (p == WanProto::PPTP || p == WanProto::PPPOE_DUAL || p == WanProto::L2TP || p == WanProto::HEARTBEAT)
        return "ppp0";
    return get_wan_carrier();
}

void interface_line(ConfFile &conf, const std::string &ifname, const char *flags) {
    conf.line("if", ifname + flags, "the interface");
}

std::string relay_conf(bool lan, const std::vector<std::string> &fwd) {
    ConfFile conf{FACILITY, dhcpfwd_line};
    for (const char *line : HEADER) conf.add(line);
    const std::string lan_if = nvram_safe_get("lan_ifname");
    if (lan)
        interface_line(conf, lan_if, "\ttrue\tfalse\ttrue");
    for (const std::string &name : fwd) interface_line(conf, name, "\ttrue\tfalse\ttrue");
    std::string server_if = server_interface();
    if (valid_ifname(server_if))
        interface_line(conf, server_if, "\tfalse\ttrue\ttrue");
    else if (!server_if.empty())
        vl_loginfo(FACILITY, "no valid interface towards the DHCP server");
    if (lan)
        conf.line("name", lan_if + "\tws-c", "lan_ifname");
    for (const std::string &name : fwd) conf.line("name", name + "\tws-c", "the interface");
    const char *server = nvram_safe_get("dhcpfwd_ip");
    if (sv_valid_ipaddr(server))
        conf.line("server", std::string("ip\t") + server, "dhcpfwd_ip");
    else
        vl_loginfo(FACILITY, "dhcpfwd_ip is no IPv4 address, no server line");
    return conf.text;
}

}  // namespace

}  // namespace wan

void start_dhcpfwd() {
    using namespace wan;
    if (!getWET().empty()) {
        lan_dhcp_off();
        return;
    }
    std::vector<std::string> fwd = forwarded_interfaces();
    const bool lan = nvram_match("dhcpfwd_enable", "1");
    if (!lan && fwd.empty()) {
        lan_dhcp_back();
        return;
    }
    if (lan && !valid_ifname(nvram_safe_get("lan_ifname"))) {
        vl_loginfo(FACILITY, "lan_ifname is no interface name, no relay");
        return;
    }
    lan_dhcp_off();
    mkdir_p(CONF_DIR, 0700);
    mkdir_p(RUN_DIR, 0700);
    if (write_file_atomic(CONF, relay_conf(lan, fwd)) != 0) {
        vl_loginfo(FACILITY, "cannot write %s", CONF);
        return;
    }
    const char *argv[] = {"dhcpfwd", "-c", CONF, nullptr};
    _log_evalpid(argv, ">/dev/null", 0, nullptr);
}

void stop_dhcpfwd() { stop_process("dhcpfwd", "dhcp forwarder"); }
