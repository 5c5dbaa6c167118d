// Checks of the values that go into the routing suite's files.
#include <charconv>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "services/quagga_conf.h"

namespace quagga {

bool address_set(const std::string &value, const char *what) {
    if (value.empty() || value == "0.0.0.0") return false;
    if (sv_valid_ipaddr(value)) return true;
    vl_loginfo(QUAGGA_FACILITY, "%s is not an address, left out", what);
    return false;
}

// The address is tested first, so an unset one returns before its netmask can cause a log line.
std::optional<std::string> prefix_of(const std::string &addr, const std::string &netmask, const char *what) {
    if (!address_set(addr, what)) return std::nullopt;
    if (!sv_valid_netmask(netmask)) {
        vl_loginfo(QUAGGA_FACILITY, "%s: netmask not valid, network left out", what);
        return std::nullopt;
    }
    return addr + "/" + std::to_string(getmask(netmask));
}

std::optional<long> whole_number(std::string_view text) {
    long value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "-3" passes, while "12a", " 12", "+5" and a number too large
    // for long give nullopt.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Callers test the result for empty to leave out the WAN lines, so no WAN and a refused name end
// alike; only the latter is logged.
std::string checked_wanface(const std::string &wanface) {
    if (wanface.empty() || valid_ifname(wanface)) return wanface;
    vl_loginfo(QUAGGA_FACILITY, "WAN interface name not valid, left out");
    return "";
}

std::string ifname_setting(const char *key) {
    std::string name = nvram_safe_get(key);
    if (name.empty() || valid_ifname(name)) return name;
    vl_loginfo(QUAGGA_FACILITY, "%s is not an interface name, left out", key);
    return "";
}

}  // namespace quagga
