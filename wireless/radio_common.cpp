/*
 * Turns the per-interface settings in nvram into checked values and into the ifconfig, iwconfig
 * and bridge calls that apply them. Names, MAC addresses, netmasks and numbers are tested before
 * they reach a command, and a bad one is logged and left out while the rest of the set-up goes on.
 * attach_vif and attach_radio choose by is_bridged between joining a bridge without an address and
 * address_interface. No state is kept between calls: the settings are read afresh each time, so a
 * changed key counts from the next call.
 */
#include "wireless/radio_common.h"

#include <cstdlib>

#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"

namespace {

constexpr std::string_view STATION_MODES[] = {"sta", "wdssta", "wdssta_mtik", "infra", "mesh", "tdma", "wet"};
constexpr const char *DEBUG_WORDS[] = {"-B", "-Bds", "-Bdds", "-Bddds"};
constexpr size_t VIF_WORD = 80;
constexpr int WDS_LINKS = 10;
constexpr int SECURITY_LEDS[] = {17, 18};
constexpr int RADIO_LEDS[] = {11, 12};

// Takes digits with at most one leading '-': "-80" passes, while "", "-", "+5" and "80+80" do not.
// It checks the form only, so a number of any length passes.
bool decimal(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string radio_ifname(int n) { return "wlan" + std::to_string(n); }
std::string radio_phy(int n) { return "phy" + std::to_string(get_ath9k_phy_idx(n)); }

// The test on n also guards the index, as the table has entries for radios 0 and 1 only.
int radio_security_led(int n) { return n == 0 || n == 1 ? SECURITY_LEDS[n] : 0; }
int radio_led(int n) { return n == 0 || n == 1 ? RADIO_LEDS[n] : 0; }

bool one_of(std::string_view word, std::span<const std::string_view> list) {
    for (std::string_view w : list)
        if (w == word) return true;
    return false;
}

bool is_station_mode(std::string_view mode) { return one_of(mode, STATION_MODES); }

std::vector<std::string> interface_vifs(const char *ifname) {
    return foreach_words(nvram_nget("%s_vifs", ifname), " ", VIF_WORD);
}

bool usable_ifname(std::string_view name, const char *what) {
    if (valid_ifname(name)) return true;
    vl_loginfo(WIFI_LOG, "%s %s is no interface name, left out", what, std::string(name).c_str());
    return false;
}

bool is_bridged(const char *ifname) {
    return !nvram_default_match(vl_sprintf("%s_bridged", ifname).c_str(), "0", "1");
}

void zero_address_up(const char *ifname) { eval_va("ifconfig", ifname, "0.0.0.0", "up"); }

void join_bridge(const char *ifname) {
    const std::string bridge = getBridge(ifname);
    br_add_interface(bridge.c_str(), ifname);
}

void address_interface(const char *ifname) {
    // MTU and queue length are set before the address is checked, so an interface without a valid
    // address still gets them but is not brought up here.
    eval_va("ifconfig", ifname, "mtu", getMTU(ifname));
    eval_va("ifconfig", ifname, "txqueuelen", getTXQ(ifname));
    const std::string ip = nvram_nget("%s_ipaddr", ifname), mask = nvram_nget("%s_netmask", ifname);
    if (!sv_valid_ipaddr(ip) || !sv_valid_netmask(mask)) {
        vl_loginfo(WIFI_LOG, "%s has no valid address and netmask (%s_ipaddr, %s_netmask), left unaddressed", ifname,
                   ifname, ifname);
        return;
    }
    eval_va("ifconfig", ifname, ip, "netmask", mask, "up");
}

std::vector<WdsLink> configured_wds_links(const char *ifname) {
    std::vector<WdsLink> links;
    for (int k = 1; k <= WDS_LINKS; ++k) {
        const std::string wdsif = nvram_nget("%s_wds%d_if", ifname, k), peer = nvram_nget("%s_wds%d_hwaddr", ifname, k);
        // An empty or switched-off slot is passed over without a log line; only an enabled one
        // with a bad name or peer is logged. Any enable value but 0 counts, so 1, 2 and 3 all
        // yield a link.
        if (wdsif.empty() || peer.empty() || nvram_default_geti(vl_sprintf("%s_wds%d_enable", ifname, k).c_str(), 0) == 0)
            continue;
        if (!usable_ifname(wdsif, "WDS link")) continue;
        if (!valid_mac(peer)) {
            vl_loginfo(WIFI_LOG, "%s_wds%d_hwaddr is no MAC address, WDS link %s left out", ifname, k, wdsif.c_str());
            continue;
        }
        // The slot number is not kept: with slots 1 and 4 valid, the result has two elements, at
        // indexes 0 and 1.
        links.push_back({wdsif, peer});
    }
    return links;
}

void attach_vif(const char *vif) {
    if (!is_bridged(vif)) {
        address_interface(vif);
        return;
    }
    zero_address_up(vif);
    join_bridge(vif);
}

void attach_radio(const char *ifname) {
    if (!is_bridged(ifname)) {
        address_interface(ifname);
        return;
    }
    zero_address_up(ifname);
    join_bridge(ifname);
    zero_address_up(ifname);
}

const char *supplicant_debug_word(const char *ifname) {
    const int level = nvram_ngeti("%s_wpa_debug", ifname);
    // Levels outside 1 to 3 fall back to entry 0, which keeps the index inside the table: 2 gives
    // "-Bdds", 7 gives "-B".
    return DEBUG_WORDS[level >= 1 && level <= 3 ? level : 0];
}

void set_rts_threshold(const char *ifname) {
    if (!nvram_default_match(vl_sprintf("%s_rts", ifname).c_str(), "1", "0")) {
        eval_va("iwconfig", ifname, "rts", "off");
        return;
    }
    // With `<if>_rts` on but a value that is no number, no command runs at all, so the interface
    // keeps the threshold it had.
    if (std::optional<std::string> value = number_setting(vl_sprintf("%s_rtsvalue", ifname), "500"))
        eval_va("iwconfig", ifname, "rts", *value);
}

void write_phy_debug_file(const std::string &phy, const char *file, std::string_view value) {
    // A string_view need not end in a null byte, so the value is copied to get a C string.
    const std::string text(value);
    writevaproc(text.c_str(), "/sys/kernel/debug/ieee80211/%s/%s", phy.c_str(), file);
}

std::optional<std::string> number_setting(const std::string &key, const char *def) {
    const std::string value = nvram_default_get(key.c_str(), def);
    // The text is returned as it was stored, not converted, and goes into the command in that
    // form.
    if (decimal(value)) return value;
    vl_loginfo(WIFI_LOG, "%s is no number, its command is left out", key.c_str());
    return std::nullopt;
}

int leading_number(const std::string &key, int def) {
    const char *value = nvram_get(key.c_str());
    // def stands in for an absent key only: a setting that does not begin with a number, such as
    // "auto", gives 0. The null test is needed because atoi must not be given a null pointer.
    return value ? atoi(value) : def;
}
