// The radios' second bridge br1 and their WDS links, after every radio is up.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netif.h"
#include "platform/utils/strings.h"
#include "wireless/radio_common.h"
#include "wireless/radio_sequences.h"

namespace {

constexpr const char *BR1 = "br1";
constexpr int WDS_LINKS = 10;

struct KeyDefault {
    const char *key;  // format with the radio number
    const char *value;
};
constexpr KeyDefault BR1_DEFAULTS[] = {
    {"wlan%d_br1_enable", "0"}, {"wlan%d_br1_ipaddr", "0.0.0.0"}, {"wlan%d_br1_netmask", "255.255.255.0"}};

// Writes a default only where the key does not exist, so a value already set is kept.
void create_missing(const std::string &key, const char *value) {
    if (!nvram_exists(key.c_str())) nvram_set(key.c_str(), value);
}

void set_br1_spanning_tree() { br_set_stp_state(BR1, getBridgeSTP(BR1)); }

void second_bridge(int n) {
    // The defaults are created before the enable test, so the three keys exist for a radio without
    // a second bridge too.
    for (const KeyDefault &d : BR1_DEFAULTS) create_missing(vl_sprintf(d.key, n), d.value);
    if (!nvram_nmatch("1", "wlan%d_br1_enable", n)) return;
    // The kernel refuses to delete a bridge that is up, so br1 is taken down first and then built
    // anew.
    ifconfig(BR1, 0, nullptr, nullptr);
    br_del_bridge(BR1);
    br_add_bridge(BR1);
    set_br1_spanning_tree();
    br_set_bridge_max_age(BR1, getBridgeMaxAge(BR1));
    br_set_bridge_forward_delay(BR1, getBridgeForwardDelay(BR1));
    const std::string ip = nvram_nget("wlan%d_br1_ipaddr", n), mask = nvram_nget("wlan%d_br1_netmask", n);
    // The default address means none: br1 then exists with its bridge settings but is not brought
    // up here.
    if (ip == "0.0.0.0") return;
    if (ifconfig(BR1, IFUP, ip.c_str(), mask.c_str()) != 0)
        vl_loginfo(WIFI_LOG, "br1 takes no address from wlan%d_br1_ipaddr and wlan%d_br1_netmask", n, n);
    set_br1_spanning_tree();
}

// A routed link: its own address, netmask and the broadcast address of both.
void route_wds_link(const std::string &wdsif, int n, int k) {
    const std::string ip = nvram_nget("wlan%d_wds%d_ipaddr", n, k), mask = nvram_nget("wlan%d_wds%d_netmask", n, k);
    std::string broadcast = ip;
    if (!get_broadcast(broadcast, mask)) {
        vl_loginfo(WIFI_LOG, "WDS link %s has no valid address and netmask, left down", wdsif.c_str());
        return;
    }
    eval_va("ifconfig", wdsif, ip, "broadcast", broadcast, "netmask", mask, "up");
}

void wds_link(int n, int k) {
    const std::string enable_key = vl_sprintf("wlan%d_wds%d_enable", n, k);
    create_missing(enable_key, "0");
    const std::string wdsif = nvram_nget("wlan%d_wds%d_if", n, k);
    if (wdsif.empty() || !usable_ifname(wdsif, "WDS link")) return;
    // Every link with a usable name is taken down first, and only the matching branch below brings
    // it up again. It therefore stays down for enable 0, for an unknown value, and for 2 while the
    // radio's br1 is off.
    ifconfig(wdsif.c_str(), 0, nullptr, nullptr);
    const int enable = nvram_geti(enable_key.c_str());
    if (enable == 1) {
        route_wds_link(wdsif, n, k);
    } else if (enable == 2 && nvram_nmatch("1", "wlan%d_br1_enable", n)) {
        eval_va("ifconfig", wdsif, "up");
        br_add_interface(BR1, wdsif.c_str());
    } else if (enable == 3) {
        ifconfig(wdsif.c_str(), IFUP, nullptr, nullptr);
        // Mode 3 uses the bridge the settings give the link, where mode 2 uses br1.
        join_bridge(wdsif.c_str());
    }
}

}  // namespace

void setup_second_bridges(int count) {
    for (int n = 0; n < count; ++n) second_bridge(n);
}

// Belongs after setup_second_bridges: a link with enable 2 joins br1, which must exist by then,
// and a later rebuild of br1 would drop the link from it. Slots count from 1, as in the keys
// wlan0_wds1_if to wlan0_wds10_if.
void setup_wds_links(int count) {
    for (int n = 0; n < count; ++n)
        for (int k = 1; k <= WDS_LINKS; ++k) wds_link(n, k);
}
