// Row bridging: the user's extra bridges from `bridges`
// (name>stp>priority>mtu>forward delay>max age).
#include <cstdlib>
#include <optional>
#include <string>

#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/mac.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "wan/wan.h"

namespace {

// Creates the user's bridges from the `bridges` list, gives them their STP, timing, priority and
// MAC settings, and brings them up; stopping walks the same list and deletes those that exist.
// Fields are fetched by index and shortened on the way. Routes are set again once the whole list
// has been handled.
constexpr size_t WORD_BUF = 256, FIELD_BUF = 128;

std::optional<std::string> field(const std::string &entry, int idx) {
    std::optional<std::string> value = getentrybyidx(entry, idx);
    if (value)
        *value = vl_cut(*value, FIELD_BUF);
    return value;
}

// Missing, non-numeric or out-of-range text gives the fallback: "30" yields 30, "2000" yields the
// fallback.
int seconds_or(const std::optional<std::string> &value, int fallback) {
    return value && sv_valid_range(*value, 0, 1000) ? atoi(value->c_str()) : fallback;
}

// The entry must have an STP field, because it is dereferenced unchecked below; start_bridging
// makes sure of that.
void create_bridge(const std::string &name, const std::string &entry) {
    std::optional<std::string> stp = field(entry, 1), prio = field(entry, 2), mtu = field(entry, 3);
    if (mtu && !mtu->empty()) {
        // The MTU is only stored here, as "br1_mtu" for br1; no call in this function sets it on
        // the interface.
        if (sv_valid_range(*mtu, 68, 65535))
            nvram_set((name + "_mtu").c_str(), mtu->c_str());
        else
            vl_loginfo("bridging", "%s: MTU \"%s\" ignored", name.c_str(), mtu->c_str());
    }
    br_add_bridge(name.c_str());
    // Only the exact word "Off" disables STP; an empty field turns it on.
    br_set_stp_state(name.c_str(), *stp != "Off");
    br_set_bridge_max_age(name.c_str(), seconds_or(field(entry, 5), 20));
    br_set_bridge_forward_delay(name.c_str(), seconds_or(field(entry, 4), 15));
    if (prio && sv_valid_range(*prio, 0, 65535))
        br_set_bridge_prio(name.c_str(), atoi(prio->c_str()));
    // br0 goes straight to the LAN's address, even if "br0_hwaddr" is set. Other bridges prefer
    // their own and fall back to the LAN's; if both are empty the address is left alone.
    std::string hwaddr = name == "br0" ? "" : nvram_safe_get((name + "_hwaddr").c_str());
    if (hwaddr.empty())
        hwaddr = nvram_safe_get("lan_hwaddr");
    if (!hwaddr.empty())
        set_hwaddr(name.c_str(), hwaddr.c_str());
    eval_va("ifconfig", name, "up");
}

}  // namespace

void start_bridging() {
    for (const std::string &entry : foreach_words(nvram_safe_get("bridges"), " ", WORD_BUF)) {
        std::optional<std::string> name = field(entry, 0), stp = field(entry, 1);
        if (!name || name->empty() || !stp)
            break;  // a malformed entry ends the list
        if (!valid_ifname(*name)) {
            vl_loginfo("bridging", "bridge name \"%s\" skipped", name->c_str());
            continue;
        }
        create_bridge(*name, entry);
    }
    start_set_routes();
}

void stop_bridging() {
    for (const std::string &entry : foreach_words(nvram_safe_get("bridges"), " ", WORD_BUF)) {
        std::optional<std::string> name = field(entry, 0);
        if (!name || name->empty())
            break;
        if (!ifexists(name->c_str()))
            continue;
        // The kernel refuses to delete a bridge that is still up, so it goes down first.
        eval_va("ifconfig", *name, "down");
        br_del_bridge(name->c_str());
    }
}
