/*
 * Gathers DNS servers from the settings and writes them into two resolver files. get_dns_list
 * walks SOURCES in order, splits each setting into words, drops those that are no address and
 * applies the family filter. dns_to_resolv fetches that list once and builds both files from it,
 * so they name the same upstream servers.
 */
#include "platform/utils/dns_list.h"

#include <algorithm>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/strings.h"

namespace {

struct DnsSource {
    const char *key;
    bool ipv6_client;  // only read when IPv6 is on
};

constexpr DnsSource SOURCES[] = {
    {"wan_dns", false},
    {"wan_get_dns", false},
    {"wan_get_dns_1", false},
    {"ipv6_get_dns", true},
};

bool wanted(const std::string &addr, int family) {
    // Whatever is not IPv4 counts as IPv6 here, so the caller must have validated addr first, as
    // get_dns_list does.
    bool v4 = sv_valid_ipaddr(addr);
    switch (family) {
    case DNS_LIST_IPV4: return v4;
    case DNS_LIST_IPV6: return !v4;
    default: return true;
    }
}

std::string nameserver_lines(const std::vector<std::string> &servers) {
    std::string text;
    for (const std::string &s : servers) text += "nameserver " + s + "\n";
    return text;
}

}  // namespace

std::vector<std::string> get_dns_list(int family) {
    std::vector<std::string> servers;
    bool ipv6_on = nvram_match("ipv6_enable", "1");
    for (const DnsSource &src : SOURCES) {
        if (src.ipv6_client && !ipv6_on) continue;
        for (const std::string &word : foreach_words(nvram_safe_get(src.key), " \t\r\n")) {
            if (!sv_valid_ipaddr(word) && !valid_ipv6(word)) {
                vl_loginfo("dns", "ignoring DNS server entry of %s that is no address", src.key);
                continue;
            }
            // The first mention keeps its place: "A B" followed by "B C" gives A, B, C. Entries
            // are compared as text.
            if (wanted(word, family) && std::find(servers.begin(), servers.end(), word) == servers.end())
                servers.push_back(word);
        }
    }
    return servers;
}

int dns_to_resolv() {
    std::string upstream = nameserver_lines(get_dns_list(DNS_LIST_ALL));
    std::string system = nvram_match("dnsmasq_enable", "1") ? "nameserver 127.0.0.1\n" + upstream : upstream;
    int a = write_file_or_log("dns", "upstream servers not written", RESOLV_DNSMASQ, upstream);
    // This write runs even when the first one failed, so one bad target does not hold back the
    // other file.
    int b = write_file_or_log("dns", "resolver not written", RESOLV_CONF, system);
    return a == 0 && b == 0 ? 0 : -1;
}
