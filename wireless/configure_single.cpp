// configure_single_ath9k: one mac80211 radio prepared before its daemons
// start. Despite the name it serves every mac80211 driver.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/led.h"
#include "platform/utils/mac.h"
#include "platform/utils/strings.h"
#include "platform/wireless/antennas.h"
#include "platform/wireless/radios.h"
#include "wireless/access_point.h"
#include "wireless/radio_common.h"
#include "wireless/radio_setup.h"
#include "wireless/station.h"
#include "wireless/wireless_log.h"

namespace {

// The interface types of the base interface's modes; every other mode (an
// ad-hoc cell) is "ibss", and "mesh" is a mesh point.
struct ManagedMode {
    const char *mode;
    std::vector<const char *> words;  // after "type managed"
};
const ManagedMode MANAGED_MODES[] = {
    {"ap", {}},
    {"wdsap", {}},
    {"apup", {}},
    {"sta", {}},
    {"wet", {}},
    {"wdssta", {"4addr", "on", "mtikwds", "off"}},
    {"wdssta_mtik", {"4addr", "on", "mtikwds", "on"}},
};

// The drivers' 256-QAM-on-2.4-GHz switches, in the order they are set on
// and off.
constexpr const char *TURBO_QAM_ON[] = {"ath10k/turboqam", "mt76/turboqam", "brcmfmac/turboqam", "turboqam"};
constexpr const char *TURBO_QAM_OFF[] = {"ath10k/turboqam", "mt76/turboqam", "turboqam", "brcmfmac/turboqam"};

std::string key(const std::string &ifname, const char *name) { return ifname + "_" + name; }

// A secured mesh takes its id from the supplicant file, not from iw.
bool secured_mesh(const std::string &ifname) {
    const std::string akm = nvram_default_get(key(ifname, "akm").c_str(), "disabled");
    return strhas(akm, "psk") || strhas(akm, "psk2") || strhas(akm, "psk3");
}

void add_mesh_point(const std::string &phy, const std::string &ifname) {
    if (secured_mesh(ifname))
        eval_va("iw", phy, "interface", "add", ifname, "type", "mp");
    else
        eval_va("iw", phy, "interface", "add", ifname, "type", "mp", "mesh_id", nvram_nget("%s_ssid", ifname.c_str()));
}

void set_turbo_qam(const std::string &phy, const std::string &ifname) {
    const bool on = nvram_match(key(ifname, "turbo_qam").c_str(), "1");
    for (const char *file : on ? TURBO_QAM_ON : TURBO_QAM_OFF) write_phy_debug_file(phy, file, on ? "1" : "0");
}

// The antenna masks asked for, never more than the hardware has; a setting
// that asks for more is stored back as what the radio offers.
void set_antennas(int n, const std::string &ifname) {
    const uint32_t tx_avail = mac80211_get_avail_tx_antenna(ifname.c_str());
    const uint32_t rx_avail = mac80211_get_avail_rx_antenna(ifname.c_str());
    const std::string tx_key = vl_sprintf("wlan%d_txantenna", n), rx_key = vl_sprintf("wlan%d_rxantenna", n);
    uint32_t tx = tx_avail, rx = rx_avail;
    if (*nvram_safe_get(tx_key.c_str()) && *nvram_safe_get(rx_key.c_str())) {
        const uint32_t want_tx = static_cast<uint32_t>(std::max(nvram_geti(tx_key.c_str()), 0));
        const uint32_t want_rx = static_cast<uint32_t>(std::max(nvram_geti(rx_key.c_str()), 0));
        tx = std::min(tx_avail, want_tx);
        rx = std::min(rx_avail, want_rx);
        if (want_tx > tx_avail || want_rx > rx_avail) {
            nvram_seti(tx_key.c_str(), static_cast<int>(tx));
            nvram_seti(rx_key.c_str(), static_cast<int>(rx));
        }
    }
    mac80211_set_antennas(ifname.c_str(), tx, rx);
}

// Creates the base interface for mode; true when it is an ad-hoc cell.
bool create_base_interface(const std::string &phy, const std::string &ifname, const std::string &mode) {
    for (const ManagedMode &m : MANAGED_MODES) {
        if (mode != m.mode) continue;
        std::vector<std::string> argv = {"iw", phy, "interface", "add", ifname, "type", "managed"};
        argv.insert(argv.end(), m.words.begin(), m.words.end());
        eval_argv(argv);
        return false;
    }
    const std::optional<std::vector<std::string>> channel = channel_words(ifname.c_str());
    if (mode == "mesh") {
        add_mesh_point(phy, ifname);
        if (!channel) return false;
        std::vector<std::string> argv = {"iw", "dev", ifname, "set", "freq"};
        argv.insert(argv.end(), channel->begin(), channel->end());
        eval_argv(argv);
        return false;
    }
    eval_va("iw", phy, "interface", "add", ifname, "type", "ibss");
    eval_va("ifconfig", ifname, "up");
    if (channel) {
        std::vector<std::string> argv = {"iw", "dev", ifname, "ibss", "join", nvram_nget("%s_ssid", ifname.c_str())};
        argv.insert(argv.end(), channel->begin(), channel->end());
        eval_argv(argv);
    }
    return true;
}

void store_hwaddr(int n, const std::string &ifname) {
    const std::string hwaddr_key = vl_sprintf("wlan%d_hwaddr", n);
    if (*nvram_safe_get(hwaddr_key.c_str())) return;
    if (std::optional<std::string> mac = get_iface_mac(ifname.c_str())) nvram_set(hwaddr_key.c_str(), mac->c_str());
}

void set_distance(int n, const std::string &phy) {
    const int metres = nvram_default_geti(vl_sprintf("wlan%d_distance", n).c_str(), 500);
    eval_va("iw", "phy", phy, "set", "distance", metres > 0 ? std::to_string(metres) : std::string("auto"));
}

// A station may present a cloned address: the WAN's for "sta", the
// wireless one for the other station modes.
void clone_station_mac(const std::string &ifname, const std::string &mode) {
    const std::string clone = nvram_safe_get(mode == "sta" ? "def_hwaddr" : "def_whwaddr");
    if (nvram_match("mac_clone_enable", "1") && !clone.empty() && clone != "00:00:00:00:00:00")
        set_hwaddr(ifname.c_str(), clone.c_str());
}

// The radio's virtual interfaces: mesh points are created here; of the
// others only the first of a station-type radio (hostapd creates an access
// point radio's virtual interfaces from its file).
void configure_vifs(const std::string &phy, const std::string &ifname, bool station_vif_pending) {
    int position = 0;
    for (const std::string &vif : interface_vifs(ifname.c_str())) {
        ++position;
        if (!usable_ifname(vif, "virtual interface")) continue;
        const std::string mode = nvram_nget("%s_mode", vif.c_str());
        if (mode == "disabled") continue;
        if (mode == "mesh") {
            add_mesh_point(phy, vif);
            write_supplicant_conf(vif.c_str(), 0);
        } else {
            if (station_vif_pending) eval_va("iw", phy, "interface", "add", vif, "type", "managed");
            write_hostapd_conf(ifname.c_str(), station_vif_pending, position);
        }
        set_frame_compression(vif.c_str());
        setRTS(vif.c_str());
        station_vif_pending = false;
    }
}

}  // namespace

void configure_single_ath9k(int n) {
    mac80211_log_start("configure_single_ath9k");
    const int phy_index = get_ath9k_phy_idx(n);
    fprintf(stderr, "ath9k configure_single: phy%d wlan%d\n", phy_index, n);
    const std::string ifname = radio_ifname(n), phy = "phy" + std::to_string(phy_index);
    const int led = radio_led(n);
    if (led) led_control(led, LED_OFF);
    if (nvram_default_match(key(ifname, "net_mode").c_str(), "disabled", "mixed")) return;
    if (led) led_control(led, LED_ON);

    set_turbo_qam(phy, ifname);
    set_antennas(n, ifname);
    const std::string mode = nvram_default_get(vl_sprintf("wlan%d_mode", n).c_str(), "ap");
    const bool adhoc = create_base_interface(phy, ifname, mode);
    store_hwaddr(n, ifname);
    set_distance(n, phy);
    eval_va("iw", "dev", ifname, "set", "power_save", "off");
    setRTS(ifname.c_str());

    bool station_vif_pending = false;
    if (!is_station_mode(mode)) {
        write_hostapd_conf(ifname.c_str(), 1, 0);
    } else {
        clone_station_mac(ifname, mode);
        write_supplicant_conf(ifname.c_str(), adhoc ? 1 : 0);
        station_vif_pending = true;
    }
    configure_vifs(phy, ifname, station_vif_pending);
    set_frame_compression(ifname.c_str());
}
