// start_radvd / stop_radvd / restart_radvd: router advertisements on the
// LAN, so that its clients form addresses from the router's prefix.
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/wanface.h"
#include "wan/ipv6_values.h"
#include "wan/wan.h"

namespace wan {

namespace {

// This name serves both as the log facility and as the facility of the configuration text.
constexpr const char *FACILITY = "radvd";
constexpr const char *RADVD_CONF = "/tmp/radvd.conf";
constexpr const char *RADVD_PID = "/var/run/radvd.pid";
constexpr const char *FORWARDING = "/proc/sys/net/ipv6/conf/all/forwarding";
constexpr int MIN_MTU = 68, MAX_MTU = 65535;

// Addresses come from a DHCPv6 server rather than from the prefix.
bool stateful() {
    return nvram_match("dhcp6s_enable", "1") &&
           (nvram_match("dhcp6s_seq_ips", "1") || *nvram_safe_get("dhcp6s_hosts"));
}

// `ipv6_mtu` when set, else `wan_mtu`, less 20 for a tunnel's IPv4 header
// (not for a native WAN).
int link_mtu() {
    // A value that is set but out of range is logged and then treated as unset.
    if (*nvram_safe_get("ipv6_mtu")) {
        if (std::optional<int> mtu = setting_in_range("ipv6_mtu", MIN_MTU, MAX_MTU))
            return *mtu;
        vl_loginfo(FACILITY, "ipv6_mtu is no MTU, the WAN's is used");
    }
    // With no usable wan_mtu, 1500 is assumed, which gives 1480 on a tunnel and 1500 on a native
    // WAN.
    int wan_mtu = setting_in_range("wan_mtu", MIN_MTU, MAX_MTU).value_or(1500);
    return nvram_match("ipv6_typ", "ipv6native") ? wan_mtu : wan_mtu - 20;
}

// The advertised /64: "0:0:0:1::" under a 6to4 tunnel, else `ipv6_prefix`.
std::string advertised_prefix() {
    // The leading zeros are left for radvd to fill from the IPv4 address of the Base6to4Interface
    // written in radvd_conf; the 1 is the subnet number of the LAN.
    if (nvram_match("ipv6_typ", "ipv6to4"))
        return "0:0:0:1::";
    const char *prefix = nvram_safe_get("ipv6_prefix");
    if (!*prefix)
        return "::";
    // "::" as a /64 makes radvd advertise the prefixes found on the interface itself, so it serves
    // as the fallback.
    if (valid_ipv6(prefix))
        return prefix;
    vl_loginfo(FACILITY, "ipv6_prefix is no IPv6 prefix, \"::\" advertised");
    return "::";
}

std::string radvd_conf(const char *lan) {
    // One decision drives two opposite flags: when DHCPv6 hands out addresses, the managed flag is
    // on and the autonomous flag off, so clients do not also form an address from the prefix.
    const bool managed = stateful();
    ConfFile conf{FACILITY, radvd_line};
    conf.add(std::string("interface ") + lan).add("{");
    conf.add(" IgnoreIfMissing on;").add(" AdvSendAdvert on;");
    conf.add(" MinRtrAdvInterval 3;").add(" MaxRtrAdvInterval 10;").add(" AdvHomeAgentFlag off;");
    conf.line(" AdvManagedFlag", managed ? "on" : "off", "the managed flag");
    conf.add(" AdvOtherConfigFlag on;");
    conf.line(" AdvLinkMTU", std::to_string(link_mtu()), "the link MTU");
    conf.add(" prefix " + advertised_prefix() + "/64 ").add(" {");
    conf.add("  AdvOnLink on;");
    conf.line("  AdvAutonomous", managed ? "off" : "on", "the autonomous flag");
    // The lifetimes are short, so clients soon drop a prefix that is gone. They still outlast the
    // longest gap of 10 seconds between advertisements, so one lost message does no harm.
    conf.add("  AdvValidLifetime 30;").add("  AdvPreferredLifetime 20;");
    if (nvram_match("ipv6_typ", "ipv6to4")) {
        std::string wanface = safe_get_wan_face();
        if (valid_ifname(wanface))
            conf.line("  Base6to4Interface", wanface, "the WAN face");
    }
    conf.add(" };");
    // Each server is added with a leading blank, giving " RDNSS a b{};" for two. With no IPv6
    // servers the entry is left out, since it needs at least one address.
    std::string servers;
    for (const std::string &server : get_dns_list(DNS_LIST_IPV6)) servers += " " + server;
    if (!servers.empty())
        conf.add(" RDNSS" + servers + "{};");
    conf.add("};");
    return conf.text;
}

bool write_radvd_conf(const char *lan) {
    // The user's own configuration replaces the generated one whole, so the LAN name is not
    // checked on this path.
    if (nvram_match("radvd_custom", "1"))
        return write_file_atomic(RADVD_CONF, nvram_safe_get("radvd_conf")) == 0;
    if (!valid_ifname(lan)) {
        vl_loginfo(FACILITY, "lan_ifname is no interface name, no router advertisements");
        return false;
    }
    if (write_file_atomic(RADVD_CONF, radvd_conf(lan)) == 0)
        return true;
    vl_loginfo(FACILITY, "cannot write %s", RADVD_CONF);
    return false;
}

}  // namespace

}  // namespace wan

// Writes the configuration, then brings the daemon in line with it. With IPv6 off, a running
// daemon is stopped instead.
void start_radvd() {
    using namespace wan;
    if (!nvram_match("ipv6_enable", "1")) {
        stop_radvd();
        return;
    }
    if (!nvram_match("radvd_enable", "1"))
        return;
    // A router that advertises itself must forward IPv6. This is set before the configuration is
    // written and stays set if that fails.
    writeproc(FORWARDING, "1");
    if (!write_radvd_conf(nvram_safe_get("lan_ifname")))
        return;
    // A running daemon rereads the new file; a new one is launched only when the reload fails.
    if (reload_process("radvd") != 0)
        eval_va_silence("radvd", "-C", RADVD_CONF);
}

void stop_radvd() {
    stop_process("radvd", "daemon");
    remove_file(wan::RADVD_PID);
}

// No stop is needed first, because start_radvd reloads a daemon that is already running.
void restart_radvd() { start_radvd(); }
