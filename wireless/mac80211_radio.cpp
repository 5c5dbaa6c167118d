// One mac80211 radio inside configure_wifi: its per-radio set-up, then its
// daemons, bridging and addressing, WDS peers, power and driver tunables.
#include <algorithm>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "wireless/radio_common.h"
#include "wireless/radio_daemons.h"
#include "wireless/radio_sequences.h"
#include "wireless/radio_setup.h"

namespace {

// ath9k's narrow channels: the width in MHz, 2 to 20.
void set_channel_width(const std::string &phy, const char *ifname) {
    // The clamp keeps the written width between 2 and 20: "5" stays 5, "1" becomes 2, and "2040"
    // or "80+80" (read as 80) becomes 20.
    const int width = std::clamp(leading_number(vl_sprintf("%s_channelbw", ifname), 0), 2, 20);
    write_phy_debug_file(phy, "ath9k/chanbw", std::to_string(width));
}

void address_radio(const char *ifname, const std::string &mode) {
    // A station's interface is the WAN's or the client bridge's business.
    if (mode == "sta") {
        if (!is_bridged(ifname)) address_interface(ifname);
        return;
    }
    attach_radio(ifname);
}

void address_vifs(const char *ifname, const char *debug) {
    for (const std::string &vif : interface_vifs(ifname)) {
        if (!usable_ifname(vif, "virtual interface")) continue;
        const std::string mode = nvram_nget("%s_mode", vif.c_str());
        // A mesh interface gets both steps, its supplicant first and then its bridge or address;
        // one in mode "sta" gets neither.
        if (mode == "mesh") start_mesh_vif_supplicant(vif.c_str(), debug);
        if (mode != "sta") attach_vif(vif.c_str());
    }
}

// The radio's WDS peers, each an interface of its own.
void add_wds_peers(const char *ifname, const std::string &phy) {
    for (const WdsLink &link : configured_wds_links(ifname)) {
        // The interface has to exist before iw can give it a peer, and the peer is set before the
        // link comes up. configured_wds_links has already checked the form of both strings.
        eval_va("iw", phy, "interface", "add", link.ifname, "type", "wds");
        eval_va("iw", "dev", link.ifname, "set", "peer", link.peer);
        zero_address_up(link.ifname.c_str());
    }
}

void set_ani(const std::string &phy, const char *ifname) {
    const std::string key = vl_sprintf("%s_intmit", ifname);
    write_phy_debug_file(phy, "ath9k/ani", first_line_of(nvram_default_get(key.c_str(), "1"), WIFI_LOG, key.c_str()));
}

void set_airtime_fairness(const std::string &phy, const char *ifname) {
    // Any number but 1 counts as off; an absent key counts as 1.
    const bool on = nvram_default_geti(vl_sprintf("%s_atf", ifname).c_str(), 1) == 1;
    write_phy_debug_file(phy, "airtime_flags", on ? "3" : "0");
}

}  // namespace

void configure_mac80211_radio(int n) {
    const std::string radio = radio_ifname(n), phy = radio_phy(n);
    const char *ifname = radio.c_str();
    // Runs before the test below, so a disabled radio still goes through this set-up and skips
    // only the steps after it.
    configure_single_ath9k(n);
    if (nvram_default_match(vl_sprintf("%s_net_mode", ifname).c_str(), "disabled", "mixed")) return;
    set_channel_width(phy, ifname);
    const std::string mode = nvram_nget("%s_mode", ifname);
    // Read once from the radio's own key and handed to its mesh virtual interfaces, whose own
    // `<vif>_wpa_debug` is not consulted.
    const char *debug = supplicant_debug_word(ifname);
    // iw takes a fixed power in hundredths of a dBm, hence the factor: the default 16 is passed as
    // "1600". The same string serves the PHY here and the interface further down.
    const std::string power = std::to_string(nvram_default_geti(vl_sprintf("%s_txpwrdbm", ifname).c_str(), 16) * 100);
    eval_va("iw", "phy", phy, "set", "txpower", "fixed", power);
    start_radio_daemons(ifname, mode);
    address_radio(ifname, mode);
    address_vifs(ifname, debug);
    if (mode == "ap" || mode == "wdsap" || mode == "apup") add_wds_peers(ifname, phy);
    eval_va("iw", "dev", ifname, "set", "txpower", "fixed", power);
    if (is_ath9k(ifname)) set_ani(phy, ifname);
    if (has_airtime_fairness(ifname)) set_airtime_fairness(phy, ifname);
}
