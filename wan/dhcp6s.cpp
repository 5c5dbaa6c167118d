// start_dhcp6s / stop_dhcp6s: the DHCPv6 server on the LAN (DNS servers and
// domain for the clients, addresses from a pool or for listed hosts).
#include <sys/socket.h>

#include <string>
#include <vector>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "wan/duid.h"
#include "wan/wan.h"

namespace wan {

namespace {

constexpr const char *FACILITY = "dhcp6s";
constexpr const char *DHCP6S_CONF = "/tmp/dhcp6s.conf";
constexpr int REFRESH_SECONDS = 900;

// "option domain-name-servers ...;": the router's own DNS server on the
// LAN, or the upstream servers (IPv6 ones only: an IPv4 address is no
// statement this server can parse).
void dns_servers_line(ConfFile &conf, const char *lan) {
    if (nvram_match("dnsmasq_enable", "1")) {
        conf.line("option domain-name-servers", getifaddr_any(lan, AF_INET6), "the LAN address");
        return;
    }
    std::string line = "option domain-name-servers";
    for (const std::string &server : get_dns_list(DNS_LIST_IPV6)) line += " " + server;
    conf.add(line + ";");
}

void pool_lines(ConfFile &conf) {
    const std::string prefix = nvram_safe_get("ipv6_prefix");
    if (!valid_ipv6(prefix + "1000") || !valid_ipv6(prefix + "ffff")) {
        vl_loginfo(FACILITY, "ipv6_prefix is no prefix ending in \"::\", no address pool");
        conf.add("};");
        return;
    }
    conf.add("\taddress-pool pool1 30 86400;").add("};");
    conf.add("pool pool1 {");
    conf.line(" \t range", prefix + "1000 to " + prefix + "ffff", "ipv6_prefix");
    conf.add("};");
}

std::string server_conf(const char *lan) {
    ConfFile conf{FACILITY, dhcp6_line};
    conf.line("option refreshtime", std::to_string(REFRESH_SECONDS), "refreshtime");
    dns_servers_line(conf, lan);
    const char *domain = nvram_safe_get("ipv6_get_domain");
    if (*domain && valid_hostname(domain))
        conf.line("option domain-name", std::string("\"") + domain + "\"", "ipv6_get_domain");
    else if (*domain)
        vl_loginfo(FACILITY, "ipv6_get_domain is no domain name, not handed out");
    conf.add("").add(std::string("interface ") + lan + " {").add("\tallow rapid-commit;");
    if (nvram_match("dhcp6s_seq_ips", "1"))
        pool_lines(conf);
    else
        conf.add("};");
    // Host blocks as the user wrote them: that is what the setting is for.
    if (const char *hosts = nvram_safe_get("dhcp6s_hosts"); *hosts)
        conf.add("").add(hosts);
    return conf.text;
}

bool write_server_conf(const char *lan) {
    if (nvram_match("dhcp6s_custom", "1")) {
        if (const char *custom = nvram_get("dhcp6s_conf"))
            return write_file_atomic(DHCP6S_CONF, custom) == 0;
        return true;
    }
    if (write_file_atomic(DHCP6S_CONF, server_conf(lan)) == 0)
        return true;
    vl_loginfo(FACILITY, "cannot write %s", DHCP6S_CONF);
    return false;
}

}  // namespace

}  // namespace wan

void start_dhcp6s() {
    using namespace wan;
    if (!nvram_match("ipv6_enable", "1") || !nvram_match("dhcp6s_enable", "1"))
        return;
    write_duid_file(DHCP6S_DUID_FILE, nvram_safe_get("lan_hwaddr"));
    const char *lan = nvram_safe_get("lan_ifname");
    if (!valid_ifname(lan)) {
        vl_loginfo(FACILITY, "lan_ifname is no interface name, the DHCPv6 server is not started");
        return;
    }
    if (!write_server_conf(lan))
        return;
    eval_va_silence("dhcp6s", "-c", DHCP6S_CONF, lan);
}

void stop_dhcp6s() { stop_process("dhcp6s", "daemon"); }
