// The DHCP block: lease storage and maximum, the options, the LAN range and
// the multi-DHCP ranges, then the static leases.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "services/dnsmasq_conf.h"

namespace {

// One "dhcp-range=" line to write.
struct Range {
    std::string ifname;
    uint32_t first = 0;
    uint32_t last = 0;
    std::string netmask;
    std::string lease;  // minutes
    uint32_t size() const { return last - first + 1; }
};

std::optional<uint32_t> netmask_bits(const std::string &mask) {
    auto m = ipv4_parse(mask);
    if (!m || *m == 0 || !sv_valid_netmask(mask)) return std::nullopt;
    return m;
}

// FIRST to FIRST + COUNT - 1, but never past the subnet's last host address
// nor before FIRST: a range leaving the subnet makes the daemon refuse the
// whole file, and the LAN would lose DNS and DHCP with it.
std::optional<Range> make_range(const std::string &ifname, const std::string &first, long count,
                                const std::string &netmask, const std::string &lease) {
    auto start = ipv4_parse(first);
    auto mask = netmask_bits(netmask);
    if (!valid_ifname(ifname) || !start || !mask || !decimal_text(lease)) {
        vl_loginfo(DNSMASQ_LOG, "DHCP range of %s not written: bad start, netmask or lease time",
                   valid_ifname(ifname) ? ifname.c_str() : "an interface");
        return std::nullopt;
    }
    uint64_t broadcast = *start | ~*mask;
    uint64_t last_host = *mask >= 0xfffffffeu ? broadcast : broadcast - 1;
    uint64_t wanted = count > 0 ? uint64_t{*start} + uint64_t(count) - 1 : *start;
    uint64_t last = std::max<uint64_t>(std::min(wanted, last_host), *start);
    if (count <= 0 || last != wanted)
        vl_loginfo(DNSMASQ_LOG, "DHCP range of %s: %ld addresses from %s do not fit, it ends at %s", ifname.c_str(),
                   count, first.c_str(), ipv4_format(static_cast<uint32_t>(last)).c_str());
    return Range{ifname, *start, static_cast<uint32_t>(last), netmask, lease};
}

std::optional<Range> lan_range() {
    return make_range(nvram_safe_get("lan_ifname"), nvram_safe_get("dhcp_start"), nvram_geti("dhcp_num"),
                      nvram_safe_get("lan_netmask"), nvram_safe_get("dhcp_lease"));
}

// The entry's range starts at host number FIRST of the interface's /24-style
// network (first three octets of address AND netmask).
std::optional<Range> mdhcp_range(const MdhcpEntry &e) {
    auto addr = ipv4_parse(e.ipaddr);
    auto mask = ipv4_parse(e.netmask);
    if (!addr || !mask || !decimal_text(e.first) || std::stol(e.first) > 255 || !decimal_text(e.count)) {
        vl_loginfo(DNSMASQ_LOG, "multi-DHCP range of %s not written: bad address, netmask or numbers",
                   e.ifname.c_str());
        return std::nullopt;
    }
    uint32_t first = (*addr & *mask & 0xffffff00u) | static_cast<uint32_t>(std::stol(e.first));
    return make_range(e.ifname, ipv4_format(first), std::stol(e.count), e.netmask, e.lease);
}

void lease_storage(ConfFile &conf, const DnsmasqRun &run) {
    if (nvram_match("dhcpd_usenvram", "1")) {
        conf.add("leasefile-ro");
        conf.add(std::string("dhcp-script=") + DNSMASQ_LEASE_SCRIPT);
    } else {
        conf.add(std::string("dhcp-leasefile=") + (run.jffs_leases ? DNSMASQ_JFFS_LEASES : DNSMASQ_RAM_LEASES));
    }
}

// Adds ",addr" (IPv4) or ",[addr]" (IPv6) while the list stays within the
// 255 characters the option line has always had room for; whole entries only.
void add_server(std::string &list, const std::string &entry) {
    if (list.size() + entry.size() <= 255) list += entry;
}

// Clients get the upstream servers themselves and the forwarder is off.
void direct_dns_servers(ConfFile &conf) {
    conf.add("port=0");
    std::vector<std::string> servers = get_dns_list(DNS_LIST_ALL);
    if (servers.empty()) return;
    std::string v4, v6;
    for (const std::string &s : servers) {
        if (s.find(':') != std::string::npos)
            add_server(v6, ",[" + s + "]");
        else
            add_server(v4, "," + s);
    }
    if (nvram_match("ipv6_enable", "1") && nvram_match("dnsipv6_enable", "1"))
        conf.add("dhcp-option=option6:dns-server" + v6);
    conf.add("dhcp-option=option:dns-server" + v4);
}

void range_line(ConfFile &conf, const Range &r) {
    conf.add("dhcp-range=" + r.ifname + "," + ipv4_format(r.first) + "," + ipv4_format(r.last) + "," +
                 r.netmask + "," + r.lease + "m");
}

}  // namespace

void dnsmasq_dhcp_section(ConfFile &conf, const DnsmasqRun &run) {
    bool lan = lan_dhcp();
    std::optional<Range> lan_r = lan ? lan_range() : std::nullopt;
    std::vector<MdhcpEntry> entries = active_mdhcp_entries();
    std::vector<Range> extra;
    for (const MdhcpEntry &e : entries)
        if (auto r = mdhcp_range(e)) extra.push_back(*r);

    lease_storage(conf, run);
    long lease_max = lan ? (lan_r ? lan_r->size() : 0) + std::max(0, nvram_geti("static_leasenum")) : 0;
    for (const Range &r : extra) lease_max += r.size();
    conf.add("dhcp-lease-max=" + std::to_string(lease_max));

    if (lan) {
        std::string lan_if = nvram_safe_get("lan_ifname"), lan_ip = nvram_safe_get("lan_ipaddr");
        if (valid_ifname(lan_if) && sv_valid_ipaddr(lan_ip))
            conf.add("dhcp-option=" + lan_if + ",3," + lan_ip);
        else
            vl_loginfo(DNSMASQ_LOG, "lan_ifname or lan_ipaddr malformed: no router option");
    }
    for (const MdhcpEntry &e : entries)
        if (sv_valid_ipaddr(e.ipaddr)) conf.add("dhcp-option=" + e.ifname + ",3," + e.ipaddr);

    std::string wins = nvram_safe_get("wan_wins");
    if (!wins.empty() && wins != "0.0.0.0") {
        if (sv_valid_ipaddr(wins))
            conf.add("dhcp-option=44," + wins);
        else
            vl_loginfo(DNSMASQ_LOG, "wan_wins is no address, no WINS option written");
    }
    if (nvram_match("dns_dnsmasq", "0")) direct_dns_servers(conf);
    if (nvram_match("auth_dnsmasq", "1")) conf.add("dhcp-authoritative");

    if (lan_r) range_line(conf, *lan_r);
    for (const Range &r : extra) range_line(conf, r);
    dnsmasq_static_leases(conf, run);
}
