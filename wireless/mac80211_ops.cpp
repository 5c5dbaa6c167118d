// Small mac80211 operations: RTS, the HT mode and channel words of a
// channel setting, frame compression, the interface's hardware address.
#include <array>
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/radios.h"
#include "wireless/radio_common.h"
#include "wireless/radio_setup.h"
#include "wireless/wireless_log.h"

namespace {

struct Width {
    const char *setting;
    int mhz;
};
// "2040" is treated as 40. The 8080 for "80+80" is a marker that gethtmode switches on, not a
// width to calculate with.
constexpr Width WIDTHS[] = {{"40", 40}, {"5", 5}, {"10", 10}, {"2040", 40}, {"80", 80}, {"160", 160}, {"80+80", 8080}};

// Net modes that use HT (and wider) channels.
constexpr std::string_view HT_NET_MODES[] = {"ng-only", "na-only", "n2-only", "n5-only", "axg-only",
                                             "ac-only", "acn-mixed", "ax-only", "xacn-mixed", "mixed"};

// Compression algorithms by `<if>_fc` 1 to 4.
constexpr const char *COMPRESSORS[] = {"lzo", "lzma", "lz4", "zstd"};

std::string key(const char *ifname, const char *name) { return vl_sprintf("%s_%s", ifname, name); }

}  // namespace

void setRTS(const char *ifname) {
    mac80211_log_start("setRTS");
    set_rts_threshold(ifname);
    mac80211_log_leave("setRTS");
}

// Settings are compared whole, and an unset or unknown one counts as 20 MHz.
int channel_width(const char *ifname) {
    const std::string setting = nvram_nget("%s_channelbw", ifname);
    for (const Width &w : WIDTHS)
        if (setting == w.setting) return w.mhz;
    return 20;
}

const char *gethtmode(const char *ifname) {
    const int width = channel_width(ifname);
    // The net mode and WEP overrule the width: a "g-only" radio set to 80 still gives "NOHT". The
    // second test is there because 802.11n does not allow WEP with HT.
    if (!one_of(nvram_default_get(key(ifname, "net_mode").c_str(), "mixed"), HT_NET_MODES)) return "NOHT";
    if (nvram_nmatch("wep", "%s_akm", ifname)) return "NOHT";
    switch (width) {
    case 8080: return "80+80MHz";
    case 160: return "160MHz";
    case 80: return "80MHz";
    case 40: {
        // Only "ull" and "upper" place the second channel above; everything else, the default
        // "luu" included, gives "HT40-".
        const std::string side = nvram_default_get(key(ifname, "nctrlsb").c_str(), "luu");
        return side == "ull" || side == "upper" ? "HT40+" : "HT40-";
    }
    // Widths 5 and 10 end here too, so they yield "HT20" just like 20.
    default: return "HT20";
    }
}

std::optional<std::vector<std::string>> channel_words(const char *ifname) {
    const std::string channel = nvram_nget("%s_channel", ifname);
    // Must come before the std::stoi below, which throws on text that is no number. Without a
    // value the caller has no words to set a channel with.
    if (!sv_valid_range(channel, 0, 100000)) {
        vl_loginfo(WIFI_LOG, "%s_channel is no frequency, %s keeps its channel", ifname, ifname);
        return std::nullopt;
    }
    const std::string ht = gethtmode(ifname);
    std::vector<std::string> words = {channel, ht};
    // These modes are complete with frequency and mode; only 80 MHz and wider also need the centre
    // frequency.
    if (ht == "NOHT" || ht.starts_with("HT")) return words;
    // The offset to the wide channel's centre, in 5 MHz steps, on its side.
    int direction = 0, index = 0;
    get_channeloffset(ifname, &direction, &index);
    // With channel 5180, direction 1 and index 6 the centre is 5180 + 5 x 6 = 5210; direction -1
    // would put it below the channel.
    words.push_back(std::to_string(std::stoi(channel) + 5 * direction * index));
    if (ht == "80+80MHz") words.emplace_back("5775");
    return words;
}

void set_frame_compression(const char *ifname) {
    const int algorithm = nvram_default_geti(key(ifname, "fc").c_str(), 0);
    // Also keeps the table index below within 0 to 3: setting 1 picks "lzo", 4 picks "zstd".
    if (algorithm < 1 || algorithm > 4) {
        eval_va("iw", "dev", ifname, "set", "compr", "off");
        return;
    }
    // If fc_th is no number, no command is sent and the interface keeps its present compression.
    if (std::optional<std::string> threshold = number_setting(key(ifname, "fc_th"), "512"))
        eval_va("iw", "dev", ifname, "set", "compr", COMPRESSORS[algorithm - 1], *threshold);
}

// Upper-case and zero-padded, so a byte of 10 is written "0A". Failure gives no value rather than
// a zero address, which lets store_hwaddr leave its key alone.
std::optional<std::string> get_iface_mac(const char *ifname) {
    std::array<unsigned char, 6> mac{};
    if (wl_hwaddr(ifname, mac) < 0) return std::nullopt;
    return vl_sprintf("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}
