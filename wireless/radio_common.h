// What the radio set-up files share: interface names and modes, the
// bridging and addressing of a radio interface, the daemons' debug word and
// the drivers' debug files.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Log facility of the radio set-up's own lines.
inline constexpr const char *WIFI_LOG = "wireless";

// word is one of the list's words.
bool one_of(std::string_view word, std::span<const std::string_view> list);

// "wlan<n>".
std::string radio_ifname(int n);
// "phy<index>" with the radio's PHY index.
std::string radio_phy(int n);

// The front-panel LEDs of radios 0 and 1: its security LED (17, 18) and its
// radio LED (11, 12); 0 for a radio without.
int radio_security_led(int n);
int radio_led(int n);

// Modes in which the interface is a client of another station (or a mesh
// point or ad-hoc member): wpa_supplicant's business rather than hostapd's.
bool is_station_mode(std::string_view mode);

// The blank-separated words of `<if>_vifs`, each cut to 79 bytes.
std::vector<std::string> interface_vifs(const char *ifname);
// A name fit for commands and file names (valid_ifname); a bad one is logged
// with what it is and the caller leaves it out.
bool usable_ifname(std::string_view name, const char *what);

// `<if>_bridged` (default 1): anything but "0" joins the bridge.
bool is_bridged(const char *ifname);
// ("ifconfig", IF, "0.0.0.0", "up").
void zero_address_up(const char *ifname);
// Adds the interface to the bridge the settings give it (getBridge).
void join_bridge(const char *ifname);
// An unbridged interface's own address: ("ifconfig", IF, "mtu", MTU),
// ("ifconfig", IF, "txqueuelen", TXQ), ("ifconfig", IF, ADDR, "netmask",
// MASK, "up") from `<if>_ipaddr` and `<if>_netmask` (the last left out with a
// log line unless both are valid).
void address_interface(const char *ifname);

// A WDS link of a radio that is set up: `<if>_wds<k>_if` an interface name,
// `<if>_wds<k>_enable` not 0 and `<if>_wds<k>_hwaddr` a MAC address (k = 1
// to 10, in order; a bad name or address is logged and left out).
struct WdsLink {
    std::string ifname, peer;
};
std::vector<WdsLink> configured_wds_links(const char *ifname);

// A virtual interface: bridged, ("ifconfig", VIF, "0.0.0.0", "up") and into
// its bridge; otherwise its own address.
void attach_vif(const char *vif);
// A radio's base interface: bridged, up without address, into its bridge,
// and up again; otherwise its own address.
void attach_radio(const char *ifname);

// wpa_supplicant's start word for `<if>_wpa_debug` 1, 2, 3: "-Bds",
// "-Bdds", "-Bddds"; "-B" otherwise.
const char *supplicant_debug_word(const char *ifname);

// The RTS threshold: ("iwconfig", IF, "rts", `<if>_rtsvalue`) when `<if>_rts`
// is "1", else ("iwconfig", IF, "rts", "off").
void set_rts_threshold(const char *ifname);

// Writes value into the driver's debug file "/sys/kernel/debug/ieee80211/
// <phy>/<file>" (a file the driver does not have is left alone).
void write_phy_debug_file(const std::string &phy, const char *file, std::string_view value);

// The setting when it is a decimal number (a leading '-' allowed), else
// nullopt with a log line naming it; the default for an absent key.
std::optional<std::string> number_setting(const std::string &key, const char *def);
// The leading decimal digits of the setting as a number ("80+80" gives 80),
// def when absent.
int leading_number(const std::string &key, int def);
