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

void resolv_section(std::string &conf) {
    conf_line(conf, "resolv-file=/tmp/resolv.dnsmasq");
    if (nvram_match("dnsmasq_strict", "1")) conf_line(conf, "strict-order");
}

// The domain handed to clients; from the WAN peer it is outside input, so a
// value that is no domain name is left out.
void domain_section(std::string &conf) {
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
    conf_line(conf, "domain=" + domain);
}

void dhcp_when_served(std::string &conf, const DnsmasqRun &run) {
    if (lan_dhcp() || nvram_geti("mdhcpd_count") > 0) dnsmasq_dhcp_section(conf, run);
}

struct FlagLine {
    const char *key;  // the line is written when this setting is "1"
    const char *line;
};
constexpr FlagLine FLAG_LINES[] = {
    {"dnssec_proxy", "proxy-dnssec"},
    {"dnsmasq_rc", "dhcp-rapid-commit"},
    {"dnsmasq_no_dns_rebind", "stop-dns-rebind"},
    {"dnsmasq_add_mac", "add-mac"},
};

void fixed_section(std::string &conf) {
    conf_line(conf, "bogus-priv");
    conf_line(conf, "conf-file=/etc/rfc6761.conf");
    conf_line(conf, "clear-on-reload");
    for (const FlagLine &f : FLAG_LINES)
        if (nvram_match(f.key, "1")) conf_line(conf, f.line);
    // Option 252 (WPAD) with the value "\n": clients stop searching for a
    // proxy-configuration server.
    conf_line(conf, R"(dhcp-option=252,"\n")");
}

struct LimitLine {
    const char *option;  // written unless the user's options set it
    const char *key;
    int fallback;
};
constexpr LimitLine LIMIT_LINES[] = {
    {"cache-size=", "dnsmasq_cachesize", 1500},
    {"dns-forward-max=", "dnsmasq_forward_max", 150},
};

void limits_section(std::string &conf) {
    std::string_view own = nvram_safe_get("dnsmasq_options");
    for (const LimitLine &l : LIMIT_LINES)
        if (own.find(l.option) == std::string_view::npos)
            conf_line(conf, l.option + std::to_string(nvram_default_geti(l.key, l.fallback)));
}

// The user's own options, last and as given: that is what the setting is for.
void user_options(std::string &conf) { conf.append(nvram_safe_get("dnsmasq_options")); }

using Section = void (*)(std::string &conf, const DnsmasqRun &run);
template <void (*F)(std::string &)>
void plain(std::string &conf, const DnsmasqRun &) { F(conf); }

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
    std::string conf;
    for (Section s : SECTIONS) s(conf, run);
    return conf;
}
