// "/tmp/hosts": the router's own names and the static leases' names, one
// "ADDRESS<tab>NAME" line each, read by the DNS server. The file is always
// replaced whole, never rewritten in place, as the server may read it at any
// time.
#include <cstring>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/dns.h"

namespace {

constexpr const char *HOSTS = "/tmp/hosts";
constexpr size_t NAME_BUF = 100;  // names have always been kept to 99 characters

std::string full_name(const char *name, bool with_domain) {
    std::string domain = nvram_safe_get("lan_domain");
    if (!with_domain || domain.empty() || strcmp(name, "localhost") == 0) return vl_cut(name, NAME_BUF);
    if (!valid_hostname(domain)) {
        vl_loginfo("dnsmasq", "lan_domain is no domain name, host names are listed without it");
        return vl_cut(name, NAME_BUF);
    }
    return vl_cut(std::string(name) + "." + domain, NAME_BUF);
}

bool listed(const std::string &hosts, const std::string &full) {
    for (const std::string &word : foreach_words(hosts, " \t\r\n"))
        if (word == full) return true;
    return false;
}

// Adds the entry to the hosts text unless its name is listed already;
// true when the text changed.
bool add_entry(std::string &hosts, const char *name, const char *address, bool with_domain) {
    if (!name || !*name || !address || !*address) return false;
    if (!valid_hostname(name) || (!sv_valid_ipaddr(address) && !valid_ipv6(address))) {
        vl_loginfo("dnsmasq", "hosts entry refused: the name or the address is malformed");
        return false;
    }
    std::string full = full_name(name, with_domain);
    if (listed(hosts, full)) return false;
    hosts += std::string(address) + "\t" + full + "\n";
    return true;
}

void write_hosts(const std::string &hosts) { write_file_or_log("dnsmasq", "host names not written", HOSTS, hosts); }

}  // namespace

void append_hosts_entry(const char *name, const char *address, bool with_domain) {
    std::string hosts = read_file(HOSTS).value_or("");
    if (add_entry(hosts, name, address, with_domain)) write_hosts(hosts);
}

void write_hosts_file() {
    std::string hosts;
    add_entry(hosts, "localhost", "127.0.0.1", false);
    const char *key = *nvram_safe_get("wan_hostname") ? "wan_hostname" : "router_name";
    const char *name = nvram_safe_get(key);
    const char *lan_ip = nvram_safe_get("lan_ipaddr");
    add_entry(hosts, name, lan_ip, false);
    add_entry(hosts, name, lan_ip, true);
    write_hosts(hosts);
}
