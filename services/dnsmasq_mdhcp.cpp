// Multi-DHCP entries: DHCP ranges on interfaces besides the LAN, from the
// list setting `mdhcpd` ("IF>On>FIRST>COUNT>LEASE ..."), of which the first
// `mdhcpd_count` entries are used. Field 1 "On" is served here, "fwd" is
// served by the DHCP relay (the DNS server still listens on it), "Off" is
// left alone.
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/dns.h"
#include "services/dnsmasq_conf.h"

namespace {
constexpr int LEASE_FIELD = 4;
constexpr const char *DEFAULT_LEASE = "3660";

// The first `mdhcpd_count` entries whose field 1 passes `wanted` and whose
// interface has an address and a netmask in the settings.
template <typename Wanted>
std::vector<MdhcpEntry> mdhcp_entries(Wanted wanted) {
    std::vector<MdhcpEntry> found;
    if (!nvram_exists("mdhcpd_count")) return found;
    int count = nvram_geti("mdhcpd_count");
    for (int i = 0; i < count; ++i) {
        MdhcpEntry e;
        e.ifname = get_mdhcp_field(0, i);
        // An entry past the end of the list has no interface and is no entry.
        if (e.ifname.empty() || !wanted(get_mdhcp_field(1, i))) continue;
        if (!valid_ifname(e.ifname)) {
            vl_loginfo(DNSMASQ_LOG, "multi-DHCP entry %d skipped: bad interface name", i);
            continue;
        }
        e.ipaddr = nvram_nget("%s_ipaddr", e.ifname.c_str());
        e.netmask = nvram_nget("%s_netmask", e.ifname.c_str());
        if (e.ipaddr.empty() || e.netmask.empty()) continue;
        e.first = get_mdhcp_field(2, i);
        e.count = get_mdhcp_field(3, i);
        e.lease = get_mdhcp_field(LEASE_FIELD, i);
        found.push_back(std::move(e));
    }
    return found;
}

}  // namespace

std::string get_mdhcp_field(int field, int entry) {
    std::vector<std::string> entries = foreach_words(nvram_safe_get("mdhcpd"), " ");
    if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return {};
    std::optional<std::string> value = getentrybyidx(entries[entry], field);
    if (!value && field == LEASE_FIELD) return DEFAULT_LEASE;
    return value.value_or("");
}

std::vector<MdhcpEntry> active_mdhcp_entries() {
    return mdhcp_entries([](const std::string &state) { return state == "On"; });
}

std::vector<MdhcpEntry> listened_mdhcp_entries() {
    return mdhcp_entries([](const std::string &state) { return state != "Off"; });
}
