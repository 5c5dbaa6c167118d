// One radio of the legacy Atheros driver inside configure_wifi: its
// interfaces made with wlanconfig under the parent device "wifi<n>", the
// driver's parameters, addressing, security and WDS links.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "wireless/access_point.h"
#include "wireless/legacy_params.h"
#include "wireless/radio_common.h"
#include "wireless/radio_sequences.h"
#include "wireless/radio_setup.h"
#include "wireless/station.h"

namespace {

constexpr int MIN_MAXVAPS = 4;
// The driver's distance for polling mode and automatic timing (metres).
constexpr long FAR_DISTANCE = 100000;
// Written just for automatic timing, when the distance setting is below 1; a fixed distance writes
// 0 instead.
constexpr long DYNACK_COUNT = 20;

struct ChannelShift {
    int setting;  // `<if>_chanshift`, MHz
    const char *value;
};
// The value is the shift in 5 MHz steps with the sign reversed: 10 MHz becomes "-2", -15 becomes
// "3". A setting outside the table, such as 7, is sent as "0", no shift.
constexpr ChannelShift CHANNEL_SHIFTS[] = {{15, "-3"}, {10, "-2"}, {5, "-1"}, {-5, "1"}, {-10, "2"}, {-15, "3"}};

// Not the same set as is_legacy_station_mode: "wdsap" is in this one, while "wet" and "sta" are
// not.
bool wds_mode(const std::string &mode) { return mode == "wdssta" || mode == "wdsap" || mode == "wdssta_mtik"; }

// Filled by configure_legacy_radio and completed by create_interfaces, which chooses primary; the
// later steps take it as const and rely on primary being set.
struct LegacyRadio {
    int n;
    std::string radio;   // "wlan<n>"
    std::string parent;  // "wifi<n>"
    std::string mode;    // the base interface's mode
    std::vector<std::string> vifs;
    std::string primary;  // the interface WDS peers are added to
};

std::string key(const std::string &ifname, const char *name) { return ifname + "_" + name; }
std::string get(const std::string &ifname, const char *name, const char *def) {
    return nvram_default_get(key(ifname, name).c_str(), def);
}
std::string vif_mode(const std::string &vif) { return get(vif, "mode", "ap"); }

// ("iwpriv", TARGET, NAME, `<if>_<setting>`) when the setting is a number.
void iwpriv_number(const std::string &target, const char *name, const std::string &ifname, const char *setting,
                   const char *def) {
    if (std::optional<std::string> value = number_setting(key(ifname, setting), def)) iwpriv(target, name, *value);
}

// If the address cannot be read, the nvram key keeps its earlier value.
void store_hwaddr(const std::string &ifname, const std::string &hwaddr_key) {
    if (std::optional<std::string> mac = get_iface_mac(ifname.c_str())) nvram_set(hwaddr_key.c_str(), mac->c_str());
}

void wlanconfig_create(const std::string &ifname, const std::string &parent, const char *mode, bool nosbeacon) {
    std::vector<std::string> argv = {"wlanconfig", ifname, "create", "wlandev", parent, "wlanmode", mode};
    if (nosbeacon) argv.emplace_back("nosbeacon");
    eval_argv(argv);
}

// Access points first (they own the beacon); a station base interface last,
// beaconless beside virtual interfaces.
void create_interfaces(LegacyRadio &r) {
    // For an access point the base interface is created before the virtual ones and becomes
    // primary. In the other modes the base comes last, and primary falls to the first virtual
    // interface or, with none, to the base itself.
    const bool ap = r.mode == "ap" || r.mode == "wdsap";
    if (ap) {
        wlanconfig_create(r.radio, r.parent, "ap", false);
        r.primary = r.radio;
    }
    for (const std::string &vif : r.vifs) {
        const std::string mode = vif_mode(vif);
        // A virtual interface whose mode is neither a station mode nor an access point mode,
        // "infra" for example, is created as adhoc, with nosbeacon.
        if (is_legacy_station_mode(mode)) wlanconfig_create(vif, r.parent, "sta", true);
        else if (mode == "ap" || mode == "wdsap") wlanconfig_create(vif, r.parent, "ap", false);
        else wlanconfig_create(vif, r.parent, "adhoc", true);
        if (r.primary.empty()) r.primary = vif;
        // The address can be read only once the interface exists, so it is stored right after
        // creation.
        store_hwaddr(vif, key(vif, "hwaddr"));
    }
    if (ap) return;
    // An adhoc base gets nosbeacon even when it stands alone; a station base gets it only beside
    // virtual interfaces.
    if (!is_legacy_station_mode(r.mode)) wlanconfig_create(r.radio, r.parent, "adhoc", true);
    else wlanconfig_create(r.radio, r.parent, "sta", !r.vifs.empty());
    if (r.primary.empty()) r.primary = r.radio;
}

// Polling mode forces wmm on whatever the wmm setting says. Both keys belong to the interface
// passed in, so a virtual interface follows its own pollingmode and not the radio's.
std::string wmm(const std::string &ifname) {
    return nvram_default_geti(key(ifname, "pollingmode").c_str(), 0) == 1 ? "1" : get(ifname, "wmm", "0");
}

const char *channel_shift(const std::string &radio) {
    const int shift = nvram_default_geti(key(radio, "chanshift").c_str(), 0);
    for (const ChannelShift &c : CHANNEL_SHIFTS)
        if (c.setting == shift) return c.value;
    return "0";
}

// Both calls read the radio's settings. The first virtual interface gets the mode before the base
// interface does; further virtual interfaces are not set here.
void set_netmodes(const LegacyRadio &r) {
    if (!r.vifs.empty()) set_legacy_netmode(r.radio, r.vifs.front());
    set_legacy_netmode(r.radio, r.radio);
}

void radio_parameters(const LegacyRadio &r) {
    set_netmodes(r);
    iwpriv_number(r.radio, "bintval", r.radio, "bcn", "100");
    iwpriv_number(r.radio, "dtim_period", r.radio, "dtim", "2");
    iwpriv(r.radio, "wmm", wmm(r.radio));
    iwpriv_number(r.radio, "doth", r.radio, "doth", "0");
    set_legacy_scanlist(r.radio);
    // Sends mode, xr and ff once more, so the values from nvram stand after the commands in
    // between.
    set_netmodes(r);
    set_legacy_rts(r.radio);
    store_hwaddr(r.radio, vl_sprintf("wlan%d_hwaddr", r.n));
}

// Polling mode wins over the distance setting and leaves dynack_count alone. Otherwise a distance
// below 1 selects automatic timing: the far distance plus a nonzero dynack_count. A fixed
// distance, such as the default 500, writes dynack_count 0 first and then 500, so automatic timing
// is off before the fixed value arrives.
void distance(const LegacyRadio &r) {
    const int metres = nvram_default_geti(vl_sprintf("wlan%d_distance", r.n).c_str(), 500);
    if (nvram_default_geti(key(r.radio, "pollingmode").c_str(), 0) == 1) {
        set_wifi_proc(r.parent, "distance", FAR_DISTANCE);
    } else if (metres < 1) {
        set_wifi_proc(r.parent, "distance", FAR_DISTANCE);
        set_wifi_proc(r.parent, "dynack_count", DYNACK_COUNT);
    } else {
        set_wifi_proc(r.parent, "dynack_count", 0);
        set_wifi_proc(r.parent, "distance", metres);
    }
}

void driver_parameters(const LegacyRadio &r) {
    auto number = [&](const std::string &k, int def) { return nvram_default_geti(k.c_str(), def); };
    set_wifi_proc(r.parent, "csma", number(key(r.radio, "csma"), 1));
    set_wifi_proc(r.parent, "intmit", number(key(r.radio, "intmit"), -1));
    const int immunity = number(key(r.radio, "noise_immunity"), 4);
    // A negative setting is replaced by the default, so -1 is written as 4. intmit above has no
    // such rule and passes its default of -1 through.
    set_wifi_proc(r.parent, "noise_immunity", immunity < 0 ? 4 : immunity);
    set_wifi_proc(r.parent, "ofdm_weak_det", number(key(r.radio, "ofdm_weak_det"), 1));
    if (isEMP(r.radio.c_str()) && nvram_match(key(r.radio, "cardtype").c_str(), "1"))
        set_wifi_proc(r.parent, "powerfix", 7);
    set_wifi_proc(r.parent, "diversity", number(vl_sprintf("wlan%d_diversity", r.n), 0));
    set_wifi_proc(r.parent, "rxantenna", number(vl_sprintf("wlan%d_rxantenna", r.n), 1));
    set_wifi_proc(r.parent, "txantenna", number(vl_sprintf("wlan%d_txantenna", r.n), 1));
}

void association_parameters(const LegacyRadio &r) {
    iwpriv_number(r.radio, "maxassoc", r.radio, "maxassoc", "256");
    iwpriv(r.radio, "channelshift", channel_shift(r.radio));
    // Outside the WDS modes neither wds nor wdssep is sent for the base interface. Among them only
    // "wdsap" turns separation on; the WDS stations get "0".
    if (!wds_mode(r.mode)) return;
    iwpriv(r.radio, "wds", "1");
    iwpriv(r.radio, "wdssep", r.mode == "wdsap" ? "1" : "0");
}

// A WDS access point that is the second member of a bond keeps its
// separation off.
bool bonded(const std::string &vif) {
    for (const std::string &entry : foreach_words(nvram_safe_get("bondings"), " "))
        if (getentrybyidx(entry, 1) == vif) return true;
    return false;
}

// The "--" makes iwconfig take the next word as the name itself, so an SSID such as "any" or "off"
// is not read as a keyword.
void essid(const std::string &ifname, const std::string &ssid) { eval_va("iwconfig", ifname, "essid", "--", ssid); }

void vif_parameters(const LegacyRadio &r, const std::string &vif) {
    const std::string mode = vif_mode(vif);
    iwpriv_number(vif, "maxassoc", vif, "maxassoc", "256");
    iwpriv(vif, "channelshift", channel_shift(r.radio));
    set_legacy_scanlist(r.radio);
    set_legacy_rts(vif);
    iwpriv(vif, "bgscan", "0");
    // The channel comes from the radio's key, since the interfaces of one radio share its channel.
    // A station is given none, as it has to follow its access point.
    if (!is_legacy_station_mode(mode)) set_legacy_frequency(r.radio, vif);
    essid(vif, get(vif, "ssid", "velmar_vap"));
    iwpriv_number(vif, "hide_ssid", vif, "closed", "0");
    iwpriv(vif, "wmm", wmm(vif));
    // The setting and the driver's parameter have opposite senses: isolation on means bridging
    // between stations off. When isolation is not "1", nothing is sent.
    if (nvram_match(key(vif, "ap_isolate").c_str(), "1")) iwpriv(vif, "ap_bridge", "0");
    if (wds_mode(mode)) iwpriv(vif, "wds", "1");
    iwpriv(vif, "addmtikie", "1");
    // Unlike for the base interface, wdssep is sent in every mode. A "wdsap" interface gets "1"
    // unless it is the second member of a bond, where it gets "0".
    iwpriv(vif, "wdssep", mode == "wdsap" && !bonded(vif) ? "1" : "0");
}

void radio_settings(const LegacyRadio &r) {
    iwpriv(r.radio, "addmtikie", "1");
    if (nvram_match(key(r.radio, "ap_isolate").c_str(), "1")) iwpriv(r.radio, "ap_bridge", "0");
    const std::string cellid = nvram_nget("wlan%d_cellid", r.n);
    // The cell id applies to "infra" alone. An empty one is skipped silently, a malformed one is
    // logged, and neither stops the remaining settings.
    if (r.mode == "infra" && !cellid.empty()) {
        if (valid_mac(cellid)) eval_va("iwconfig", r.radio, "ap", cellid);
        else vl_loginfo(WIFI_LOG, "wlan%d_cellid is no MAC address, left out", r.n);
    }
    const std::string ssid = nvram_default_get(vl_sprintf("wlan%d_ssid", r.n).c_str(), "velmar");
    essid(r.radio, ssid);
    iwpriv_number(r.radio, "hide_ssid", r.radio, "closed", "0");
    iwpriv(r.radio, "bgscan", "0");
    iwpriv(r.radio, "shpreamble", nvram_default_geti(key(r.radio, "preamble").c_str(), 1) == 1 ? "1" : "0");
    if (is_legacy_station_mode(r.mode) || r.mode == "infra") essid(r.radio, ssid);
    const int dbm = nvram_default_geti(vl_sprintf("wlan%d_txpwrdbm", r.n).c_str(), 16);
    eval_va("iwconfig", r.radio, "txpower", std::to_string(dbm) + "dBm");
    // May reset the radio's minimum rate in nvram, which the later call in wds_peers then reads.
    set_legacy_rates(r.radio, r.radio);
    set_legacy_netmode(r.radio, r.radio);
    set_legacy_macfilter(r.radio);
    // Done here and not in vif_parameters, so virtual interfaces whose net_mode is "disabled" have
    // their filter set too.
    for (const std::string &vif : r.vifs) set_legacy_macfilter(vif);
    if (!is_legacy_station_mode(r.mode)) set_legacy_frequency(r.radio, r.radio);
    set_legacy_inactivity(r.radio);
}

// "wet" is brought up with a zero address before anything else. "sta" and "wet" then get an
// address of their own only outside a bridge. The other modes, WDS stations included, go through
// attach_radio.
void address_radio(const LegacyRadio &r) {
    const char *ifname = r.radio.c_str();
    if (r.mode == "wet") zero_address_up(ifname);
    if (r.mode == "sta" || r.mode == "wet") {
        if (!is_bridged(ifname)) address_interface(ifname);
        return;
    }
    attach_radio(ifname);
}

void address_vifs(const LegacyRadio &r) {
    for (const std::string &vif : r.vifs) {
        set_legacy_inactivity(vif);
        // Just the plain "sta" mode is left out; "wet" and the WDS station modes are attached like
        // access points.
        if (vif_mode(vif) != "sta") attach_vif(vif.c_str());
    }
}

// Stations get a wpa_supplicant of their own, everything else the access point setup. The null
// SSID means that the caller supplies no name.
void security(const std::string &ifname, const std::string &mode) {
    if (is_legacy_station_mode(mode)) setup_legacy_station(ifname.c_str(), nullptr);
    else setup_legacy_ap_security(ifname.c_str());
}

// Peers are added in configured order, and only after the last one are the link interfaces brought
// up, in reverse order. The rates are read from the radio but set on primary, which may be a
// virtual interface.
void wds_peers(const LegacyRadio &r) {
    const std::vector<WdsLink> links = configured_wds_links(r.radio.c_str());
    for (const WdsLink &link : links) {
        iwpriv(r.primary, "wds_add", link.peer);
        set_legacy_rates(r.radio, r.primary);
    }
    for (auto link = links.rbegin(); link != links.rend(); ++link) zero_address_up(link->ifname.c_str());
}

}  // namespace

// Sets up one radio from nvram. The order matters: driver limits come before the interfaces,
// creation comes before their parameters, and security and WDS links follow once the interfaces
// are addressed. maxvaps is shared by the caller's successive calls and can only grow.
void configure_legacy_radio(int n, int &maxvaps) {
    LegacyRadio r{.n = n,
                  .radio = radio_ifname(n),
                  .parent = vl_sprintf("wifi%d", n),
                  .mode = nvram_default_get(vl_sprintf("wlan%d_mode", n).c_str(), "ap"),
                  .vifs = {},
                  .primary = {}};
    // A disabled radio leaves both the driver and maxvaps untouched; an unset net_mode counts as
    // "mixed" and goes on.
    if (nvram_default_match(key(r.radio, "net_mode").c_str(), "disabled", "mixed")) return;
    for (const std::string &vif : interface_vifs(r.radio.c_str()))
        if (usable_ifname(vif, "virtual interface")) r.vifs.push_back(vif);

    set_wifi_proc(r.parent, "pollingmode", nvram_default_geti(key(r.radio, "pollingmode").c_str(), 0));
    // Room for the base interface plus its virtual ones, at least 4 and never below an earlier
    // radio's value. Five virtual interfaces give 6, and a following radio with one still writes
    // 6. It has to be written before create_interfaces needs the room.
    maxvaps = std::max(maxvaps, std::max(MIN_MAXVAPS, 1 + static_cast<int>(r.vifs.size())));
    set_wifi_proc(r.parent, "maxvaps", maxvaps);
    create_interfaces(r);
    radio_parameters(r);
    distance(r);
    driver_parameters(r);
    association_parameters(r);
    // A virtual interface with net_mode "disabled" misses only these parameters. It is still
    // created, filtered, addressed and given security.
    for (const std::string &vif : r.vifs)
        if (!nvram_match(key(vif, "net_mode").c_str(), "disabled")) vif_parameters(r, vif);
    radio_settings(r);
    address_radio(r);
    address_vifs(r);
    security(r.radio, r.mode);
    for (const std::string &vif : r.vifs) security(vif, vif_mode(vif));
    wds_peers(r);
    // An "infra" base is taken down and brought up again as the very last step, after security and
    // WDS are in place. The call blocks for the second in between.
    if (r.mode == "infra") {
        eval_va("ifconfig", r.radio, "0.0.0.0", "down");
        sleep(1);
        zero_address_up(r.radio.c_str());
    }
}
