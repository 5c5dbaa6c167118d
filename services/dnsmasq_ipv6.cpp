// Router advertisements and DHCPv6 on the interfaces of `dnsipv6_interfaces`,
// addresses built from the interface's own prefix ("constructor:").
#include <cctype>
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/dnsmasq_conf.h"

namespace {

// The host part of a DHCPv6 range bound, written after "::" ("1000", "0:1").
bool host_suffix(std::string_view s) {
    // Nineteen characters hold four groups of four hex digits and three colons, the 64-bit host
    // half of an address. An empty bound is refused as well.
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':') return false;
    return true;
}

}  // namespace

void dnsmasq_ipv6_section(ConfFile &conf) {
    if (!nvram_match("ipv6_enable", "1") || !nvram_match("dnsipv6_enable", "1")) return;
    std::string mode = nvram_geti("dnsipv6_rastate") != 0 ? "slaac" : "ra-stateless";
    std::string lease_time = nvram_safe_get("dnsipv6_leasetime");
    std::string start = nvram_safe_get("dnsipv6_range_start");
    std::string end = nvram_safe_get("dnsipv6_range_end");
    std::string lifetime = nvram_safe_get("dnsipv6_ralifetime");
    // These values go into comma-separated lines, so a stray comma or line break would add fields
    // or directives. They are shared by the interfaces, so one bad value drops every range.
    if (!host_suffix(start) || !host_suffix(end) || !decimal_text(lease_time) || !decimal_text(lifetime)) {
        vl_loginfo(DNSMASQ_LOG, "DHCPv6 range, lease time or RA lifetime malformed: no DHCPv6 ranges");
    } else {
        // Only the exact text "0" means no expiry; "1440" becomes "1440m".
        std::string lease = lease_time == "0" ? "infinite" : lease_time + "m";
        for (const std::string &ifname : foreach_words(nvram_safe_get("dnsipv6_interfaces"), " ", 32)) {
            if (!valid_ifname(ifname)) {
                vl_loginfo(DNSMASQ_LOG, "dnsipv6_interfaces: skipped an entry that is no interface name");
                continue;
            }
            // With bounds "1000" and "1fff" on br0:
            // "dhcp-range=::1000,::1fff,constructor:br0,ra-names,slaac,1440m".
            conf.add("dhcp-range=::" + start + ",::" + end + ",constructor:" + ifname + ",ra-names," +
                         mode + "," + lease);
            // Advertisements go out every 10 seconds; the last field is the router lifetime in
            // seconds.
            conf.add("ra-param=" + ifname + ",10," + lifetime);
        }
    }
    // Written even when the ranges were refused.
    conf.add("enable-ra");
    conf.add("quiet-dhcp6");
    conf.add("quiet-ra");
}
