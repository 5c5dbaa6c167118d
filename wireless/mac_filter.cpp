// An access point's MAC filter: hostapd reads the listed addresses from a
// file of its own, one per line.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/volatile_file.h"
#include "wireless/access_point.h"
#include "wireless/wireless_log.h"

namespace {

struct FilterMode {
    // Compared with `<bss>_macmode`; the other fields belong to that mode and have to change
    // together.
    const char *macmode;
    const char *file_directive;
    const char *suffix;
    const char *acl;
};

constexpr FilterMode FILTER_MODES[] = {
    {"deny", "deny_mac_file", "deny", "macaddr_acl=0"},
    {"allow", "accept_mac_file", "accept", "macaddr_acl=1"},
};

std::string address_list(const char *bss) {
    std::string list;
    for (const std::string &mac : foreach_words(nvram_nget("%s_maclist", bss), " ")) {
        // The newline ends each entry, so the file holds one address per line; a list without a
        // valid entry gives an empty file.
        if (valid_mac(mac)) list += mac + "\n";
        else vl_loginfo("hostapd", "an entry of %s_maclist is no MAC address, left out", bss);
    }
    return list;
}

}  // namespace

void setMacFilter(ConfFile &f, const char *bss) {
    mac80211_log_start("setMacFilter");
    const std::string mode = nvram_nget("%s_macmode", bss);
    for (const FilterMode &m : FILTER_MODES) {
        // A mode that matches no row adds no directive and writes no file. For "allow" on wlan0
        // the result is "accept_mac_file=/tmp/wlan0_accept" and "macaddr_acl=1", under which
        // hostapd admits listed stations only, so an empty list admits none.
        if (mode != m.macmode) continue;
        const std::string path = vl_sprintf("/tmp/%s_%s", bss, m.suffix);
        f.add(std::string(m.file_directive) + "=" + path).add(m.acl);
        write_volatile_file(path.c_str(), address_list(bss), 0644);
    }
    mac80211_log_leave("setMacFilter");
}
