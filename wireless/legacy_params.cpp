/*
 * Turns nvram settings of the legacy Atheros driver into iwpriv and iwconfig commands, one command
 * per parameter. The setters keep nothing between calls: settings come fresh from nvram and the
 * result lives in the driver, so a setter can be repeated or aimed at another interface. Those
 * taking both a radio and a target read keys under the radio's name and send the commands to the
 * target, which lets a virtual interface receive its radio's values. Settings that fail their
 * check are left out or replaced by a default, and set_legacy_rates also writes its correction
 * back to nvram.
 */
#include "wireless/legacy_params.h"

#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "wireless/radio_common.h"

namespace {

struct NetMode {
    const char *net_mode;
    const char *mode;
    bool pureg;            // 802.11g only: no 802.11b stations
    const char *wide_mode;  // "mode" on a 40 MHz channel, or null
};
// A net_mode found in no row sends no "mode" command at all. "g-only" and "bg-mixed" share mode
// "3" and differ by pureg and by the 40 MHz mode.
constexpr NetMode NET_MODES[] = {
    {"mixed", "0", false, nullptr},  {"b-only", "2", false, nullptr}, {"g-only", "3", true, "6"},
    {"ng-only", "7", false, nullptr}, {"na-only", "6", false, nullptr}, {"bg-mixed", "3", false, nullptr},
    {"a-only", "1", false, "5"},
};

struct ProtectionMode {
    const char *setting;
    const char *value;
};
constexpr ProtectionMode PROTECTION_MODES[] = {{"None", "0"}, {"CTS", "1"}, {"RTS/CTS", "2"}};

// "wdsap" is deliberately absent from this list, so callers treat it as an access point.
constexpr std::string_view LEGACY_STATION_MODES[] = {"wet", "sta", "wdssta", "wdssta_mtik"};

// Minimum rates (Mbit/s) a channel of that width cannot start from.
constexpr double NARROW_RATES[] = {27, 1.5, 2, 3, 4.5, 9, 13.5};
constexpr double QUARTER_RATES[] = {1.5, 2, 13.5};

std::string key(const std::string &ifname, const char *name) { return ifname + "_" + name; }
std::string get(const std::string &ifname, const char *name, const char *def) {
    return nvram_default_get(key(ifname, name).c_str(), def);
}

// Exact comparison of doubles holds here because the listed rates are multiples of 0.5, which
// binary floating point stores without rounding.
bool listed_rate(double rate, std::span<const double> rates) {
    for (double r : rates)
        if (r == rate) return true;
    return false;
}

// At 20 and 40 MHz just the listed rates are refused, so 9 fails while 12 passes; xr lifts the
// refusal at 20 but not at 40. The narrower widths have an upper bound instead: at 10 MHz a
// minimum of 36 fails because it exceeds 27.
bool rate_invalid(double rate, int width, bool xr) {
    switch (width) {
    case 20: return !xr && listed_rate(rate, NARROW_RATES);
    case 40: return listed_rate(rate, NARROW_RATES);
    case 10: return rate > 27 || listed_rate(rate, QUARTER_RATES);
    case 5: return rate > 13.5;
    case 2: return rate > 6.75;
    default: return false;
    }
}

// A rate as a positive number of Mbit/s; 0 for anything else.
double rate_of(const std::string &text) {
    char *end = nullptr;
    const double rate = strtod(text.c_str(), &end);
    // The whole text must be consumed, so "5.5" gives 5.5 while "11M" stops at the M and gives 0,
    // as do empty text and negative numbers.
    return end != text.c_str() && *end == '\0' && rate > 0 ? rate : 0;
}

}  // namespace

void set_wifi_proc(const std::string &parent, const char *name, long value) {
    writevaproc(std::to_string(value).c_str(), "/proc/sys/dev/%s/%s", parent.c_str(), name);
}

void iwpriv(const std::string &target, const char *name, const std::string &value) {
    eval_va("iwpriv", target, name, value);
}

void set_legacy_netmode(const std::string &radio, const std::string &target) {
    // xr is off while the mode is set. Just the branch for widths other than 40 sets it again from
    // nvram, so at 40 MHz it stays "0".
    iwpriv(target, "xr", "0");
    const std::string net_mode = get(radio, "net_mode", "mixed");
    const NetMode *mode = nullptr;
    for (const NetMode &m : NET_MODES)
        if (net_mode == m.net_mode) mode = &m;
    if (mode) {
        iwpriv(target, "mode", mode->mode);
        if (mode->pureg) iwpriv(target, "pureg", "1");
    }
    if (nvram_default_geti(key(radio, "channelbw").c_str(), 20) == 40) {
        // Replaces the mode sent above: at 40 MHz "g-only" goes from "3" to "6" and "a-only" from
        // "1" to "5". Modes without a wide_mode keep the first value.
        if (mode && mode->wide_mode) iwpriv(target, "mode", mode->wide_mode);
    } else {
        iwpriv(target, "xr", nvram_match(key(radio, "xr").c_str(), "1") ? "1" : "0");
    }
    iwpriv(target, "ff", nvram_default_geti(key(radio, "ff").c_str(), 0) == 1 ? "1" : "0");
}

void set_legacy_scanlist(const std::string &ifname) {
    // The list is emptied first because the "+" entries below add to what is there; without this,
    // channels of an earlier setting would remain.
    iwpriv(ifname, "setscanlist", "-ALL");
    const std::string list = get(ifname, "scanlist", "default");
    if (list.empty() || list == "default") {
        iwpriv(ifname, "setscanlist", "+ALL");
        return;
    }
    for (const std::string &entry : foreach_words(list, " ")) iwpriv(ifname, "setscanlist", "+" + entry);
}

void set_legacy_rates(const std::string &radio, const std::string &target) {
    const std::string min_key = key(radio, "minrate");
    double min = rate_of(get(radio, "minrate", "0"));
    const double max = rate_of(get(radio, "maxrate", "0"));
    const int width = nvram_default_geti(key(radio, "channelbw").c_str(), 20);
    if (min > 0 && rate_invalid(min, width, nvram_match(key(radio, "xr").c_str(), "1"))) {
        // The reset goes into nvram as well, so a later call for another target of this radio
        // reads "0" and does not have to reject the rate again.
        nvram_set(min_key.c_str(), "0");
        min = 0;
    }
    if (nvram_match(key(radio, "net_mode").c_str(), "b-only")) eval_va("iwconfig", target, "rate", "11M", "auto");
    // The limits are sent as the text stored in nvram, not as the parsed double, so "5.5" is not
    // reformatted. For the minimum, min > 0 also means the key was not reset above.
    if (max > 0) iwpriv(target, "maxrate", get(radio, "maxrate", "0"));
    if (min > 0) iwpriv(target, "minrate", get(radio, "minrate", "0"));
}

void set_legacy_macfilter(const std::string &ifname) {
    iwpriv(ifname, "maccmd", "3");
    const std::string mode = nvram_safe_get(key(ifname, "macmode").c_str());
    // With any other macmode the interface gets no policy and no addresses, just the command
    // above.
    if (mode != "deny" && mode != "allow") return;
    iwpriv(ifname, "maccmd", mode == "deny" ? "2" : "1");
    for (const std::string &mac : foreach_words(nvram_safe_get(key(ifname, "maclist").c_str()), " ")) {
        // One malformed address is logged and skipped; the rest of the list still reaches the
        // driver.
        if (valid_mac(mac)) iwpriv(ifname, "addmac", mac);
        else vl_loginfo(WIFI_LOG, "%s_maclist: %s is no MAC address, left out", ifname.c_str(), mac.c_str());
    }
}

void set_legacy_rts(const std::string &ifname) {
    const std::string protection = get(ifname, "protmode", "None");
    set_rts_threshold(ifname.c_str());
    // A protmode outside the table sends no command, though the RTS threshold has been set by
    // then.
    for (const ProtectionMode &p : PROTECTION_MODES)
        if (protection == p.setting) iwpriv(ifname, "protmode", p.value);
}

void set_legacy_frequency(const std::string &radio, const std::string &target) {
    const std::string channel = get(radio, "channel", "0");
    if (channel == "0") {
        eval_va("iwconfig", target, "channel", "0");
        return;
    }
    // The setting is in MHz, so 2412 is sent as "2412M". Text that is no number sends nothing and
    // the interface keeps its frequency.
    if (std::optional<std::string> mhz = number_setting(key(radio, "channel"), "0"))
        eval_va("iwconfig", target, "freq", *mhz + "M");
}

void set_legacy_inactivity(const std::string &ifname) {
    // The two settings are checked independently: a bad inact_tick does not keep inact from being
    // set.
    if (std::optional<std::string> tick = number_setting(key(ifname, "inact_tick"), "15"))
        iwpriv(ifname, "inact_tick", *tick);
    if (std::optional<std::string> inact = number_setting(key(ifname, "inact"), "300")) iwpriv(ifname, "inact", *inact);
}

bool is_legacy_station_mode(const std::string &mode) { return one_of(mode, LEGACY_STATION_MODES); }
