// "/tmp/dnsmasq.conf": the sections in file order, and the small ones.
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wifi_roles.h"
#include "services/dnsmasq_conf.h"

namespace {

void resolv_section(ConfFile &conf) {
    conf.add("resolv-file=/tmp/resolv.dnsmasq");
    if (nvram_match("dnsmasq_strict", "1")) conf.add("strict-order");
}

// The domain handed to clients; from the WAN peer it is outside input, so a
// value that is no domain name is left out.
void domain_section(ConfFile &conf) {
    std::string domain;
    const char *key = "lan_domain";
    if (nvram_match("dhcp_domain", "wan")) {
        key = *nvram_safe_get("wan_domain") ? "wan_domain" : "wan_get_domain";
    }
    domain = nvram_safe_get(key);
    if (domain.empty()) return;
    if (!valid_hostname(domain)) {
        vl_loginfo(DNSMASQ_LOG, "%s is no domain name, no domain line written", key);
        return;
    }
    conf.line("domain", domain, key);
}

void dhcp_when_served(ConfFile &conf, const DnsmasqRun &run) {
    if (lan_dhcp() || nvram_geti("mdhcpd_count") > 0) dnsmasq_dhcp_section(conf, run);
}

constexpr ConfRow FLAG_ROWS[] = {
    {"dnssec_proxy", setting_on, "proxy-dnssec"},
    {"dnsmasq_rc", setting_on, "dhcp-rapid-commit"},
    {"dnsmasq_no_dns_rebind", setting_on, "stop-dns-rebind"},
    {"dnsmasq_add_mac", setting_on, "add-mac"},
};

void fixed_section(ConfFile &conf) {
    conf.add("bogus-priv");
    conf.add("conf-file=/etc/rfc6761.conf");
    conf.add("clear-on-reload");
    conf.rows(FLAG_ROWS);
    // Option 252 (WPAD) with the value "\n": clients stop searching for a
    // proxy-configuration server.
    conf.add(R"(dhcp-option=252,"\n")");
}

// Each is written unless the user's options set it.
constexpr ConfRow LIMIT_ROWS[] = {
    {"dnsmasq_cachesize", setting_number, "cache-size", 1500},
    {"dnsmasq_forward_max", setting_number, "dns-forward-max", 150},
};

void limits_section(ConfFile &conf) {
    std::string_view own = nvram_safe_get("dnsmasq_options");
    for (const ConfRow &row : LIMIT_ROWS)
        if (own.find(dnsmasq_line(row.directive, "")) == std::string_view::npos) conf.row(row);
}

// The user's own options, last and as given: that is what the setting is for.
void user_options(ConfFile &conf) { conf.raw(nvram_safe_get("dnsmasq_options")); }

using Section = void (*)(ConfFile &conf, const DnsmasqRun &run);
template <void (*F)(ConfFile &)>
void plain(ConfFile &conf, const DnsmasqRun &) { F(conf); }

constexpr Section SECTIONS[] = {
    plain<dnsmasq_listen_section>,
    plain<resolv_section>,
    plain<dnsmasq_ipv6_section>,
    plain<domain_section>,
    dhcp_when_served,
    plain<fixed_section>,
    plain<limits_section>,
    plain<dnsmasq_blocklist_section>,
    plain<user_options>,
};

}  // namespace

bool lan_served() { return nvram_match("dhcpfwd_enable", "0") || nvram_match("dns_crypt", "1"); }

bool lan_dhcp() {
    return getWET().empty() && nvram_match("lan_proto", "dhcp") && nvram_match("dhcpfwd_enable", "0");
}

bool decimal_text(std::string_view s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string build_dnsmasq_conf(const DnsmasqRun &run) {
    ConfFile conf{DNSMASQ_LOG, dnsmasq_line};
    for (Section s : SECTIONS) s(conf, run);
    return conf.text;
}
