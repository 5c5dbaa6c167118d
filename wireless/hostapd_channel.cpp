// The channel of the radio section: a placeholder for a repeater's access
// point, the configured channel, or the automatic choice and its fallbacks.
#include <cstdio>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/strings.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/radios.h"
#include "platform/wireless/regulatory.h"
#include "wireless/hostapd_sections.h"

namespace {

// Where the automatic channel sits in its wide channel, by the place bits
// the channel list and the answer share; later rows of a width win.
struct PlaceRow {
    int width;  // 160, 80 (also for 80+80) or 40
    unsigned bit;
    // Says whether the centre of the wide channel lies above or below the primary channel; word
    // says where the 40 MHz partner lies, so the two can point opposite ways.
    int direction;
    // The distance from the primary channel to the centre, in channel numbers.
    int index;  // 0: unchanged
    const char *word;
};

// For example, channel 36 opens the 80 MHz block centred on 42: +1, 6 and HT40+. Channel 40 in the
// 160 MHz block centred on 50 is +1 and 10, but HT40-, because its partner 36 lies below.
constexpr PlaceRow PLACES[] = {
    {160, 0x01, +1, 14, "HT40+"}, {160, 0x02, +1, 10, "HT40-"}, {160, 0x04, +1, 6, "HT40+"},
    {160, 0x08, +1, 2, "HT40-"},  {160, 0x10, -1, 2, "HT40+"},  {160, 0x20, -1, 6, "HT40-"},
    {160, 0x40, -1, 10, "HT40+"}, {160, 0x80, -1, 14, "HT40-"}, {80, 0x10, -1, 2, "HT40+"},
    {80, 0x04, +1, 6, "HT40+"},   {80, 0x20, -1, 6, "HT40-"},   {80, 0x08, +1, 2, "HT40-"},
    {40, 0x10, -1, 0, "HT40-"},   {40, 0x08, +1, 0, "HT40+"},
};

// 5500 MHz is channel 100, the lowest of its 80 and 160 MHz blocks. The centres are 106 and 114,
// hence direction 1 with index 6 or 14 below.
constexpr int FALLBACK_5GHZ = 5500;
constexpr int FALLBACK_2GHZ = 2437;
constexpr int SECOND_SEGMENT = 5775;

// Both halves of 80+80 are 80 MHz wide, so it shares those rows.
int place_width(int width) { return width == 8080 ? 80 : width; }

// Fills the plan without looking at the configured channel or scanning. A radio with neither band
// gets frequency 0.
void placeholder_channel(HostapdRadioPlan &p, const char *radio, std::string &word) {
    if (p.width == 80 || p.width == 8080) {
        p.freq = FALLBACK_5GHZ, p.direction = 1, p.index = 6, p.seg1 = SECOND_SEGMENT, word = "HT40+";
    } else if (p.width == 160) {
        p.freq = FALLBACK_5GHZ, p.direction = 1, p.index = 14, word = "HT40+";
    } else {
        p.freq = has_5ghz(radio) ? FALLBACK_5GHZ : has_2ghz(radio) ? FALLBACK_2GHZ : 0;
        word = p.width == 40 ? "HT40+" : "HT20";
    }
}

// No automatic answer: the middle of the 5 GHz band, or channel 6.
void fallback_channel(HostapdRadioPlan &p, const char *radio, std::string &word) {
    // Without 5 GHz only the frequency is set; width, direction and the caller's word stay as they
    // were.
    if (!has_5ghz(radio)) {
        p.freq = has_2ghz(radio) ? FALLBACK_2GHZ : 0;
        return;
    }
    p.freq = FALLBACK_5GHZ;
    if (p.width == 8080 || p.width == 80) p.direction = 1, p.index = 6, p.seg1 = SECOND_SEGMENT, word = "HT40+";
    else if (p.width == 160) p.direction = 1, p.index = 14, word = "HT40+";
    else if (p.width == 40) p.direction = 1, word = "HT40+";
    else word = "HT20";
}

void automatic_channel(HostapdRadioPlan &p, const char *radio, std::string &word) {
    fprintf(stderr, "call mac80211autochannel for interface: %s\n", radio);
    // The interface has to be up before the channels can be surveyed.
    eval_va("ifconfig", radio, "up");
    const int w = p.width;
    const int mode = (w == 8080 || w == 160) ? 4 : w == 40 ? 1 : w == 80 ? 2 : 0;
    std::optional<AutoChannel> answer = mac80211autochannel(radio, mode);
    if (!answer) {
        fallback_channel(p, radio, word);
        return;
    }
    p.freq = answer->freq;
    fprintf(stderr, "mac80211autochannel interface: %s frequency: %d\n", radio, p.freq);
    const char *code = getIsoName(nvram_default_get("wlan0_regdomain", "UNITED_STATES"));
    // Stays 0 if the chosen frequency is not in the list; then no row below matches and the plan
    // keeps its direction and index.
    unsigned listed = 0;
    for (const ChannelEntry &c : mac80211_get_channels_simple(radio, code ? code : "DE", w, 255))
        if (c.freq == p.freq) listed = c.flags;
    // Width 20 has no rows in PLACES, so its word is set here.
    if (w == 20) word = "HT20";
    for (const PlaceRow &row : PLACES) {
        // A place counts only if the channel list and the answer both allow it. The loop does not
        // stop at a match: at width 40 with 0x10 and 0x08 both set, HT40- is chosen first and then
        // replaced by HT40+.
        if (row.width != place_width(w) || !(listed & answer->flags & row.bit)) continue;
        p.direction = row.direction;
        if (row.index) p.index = row.index;
        word = row.word;
    }
}

}  // namespace

// For a configured channel only the frequency and second segment are filled in, and word stays the
// caller's. A frequency of 0 means automatic.
void hostapd_choose_channel(HostapdRadioPlan &plan, const char *radio, bool placeholder, std::string &word) {
    if (placeholder) {
        placeholder_channel(plan, radio, word);
        return;
    }
    plan.freq = nvram_default_geti(vl_sprintf("%s_channel", radio).c_str(), 0);
    // Read before the automatic choice, which keeps this value when it succeeds; only the 80 MHz
    // and 80+80 fallback replaces it.
    plan.seg1 = nvram_default_geti(vl_sprintf("%s_channel2", radio).c_str(), 0);
    if (plan.freq == 0) automatic_channel(plan, radio, word);
}
