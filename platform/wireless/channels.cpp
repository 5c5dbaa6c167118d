/*
 * Works out which channels a radio can use at a given width, and where each one sits in the wide
 * channel, from the channel limits in its radio description. The lists are kept per radio,
 * country, width and limit, and the automatic choice ranks them by the radio's survey. The
 * configured channel's offset is computed from nvram settings and the same 5 GHz block arithmetic,
 * without asking the radio. Kept lists do not notice later changes until invalidate_channelcache
 * drops them.
 */
#include "platform/wireless/channels.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "platform/nvram/nvram.h"
#include "platform/wireless/radio_info.h"

using wireless_internal::RadioChannel;
using wireless_internal::RadioInfo;
using wireless_internal::radio_of;

namespace {

// The 5 GHz wide channels are aligned blocks counted from these channels.
constexpr int BLOCKS_LOW_START = 5180;   // channel 36
constexpr int BLOCKS_HIGH_START = 5745;  // channel 149

const RadioChannel *find_channel(const RadioInfo &r, int freq) {
    for (const RadioChannel &c : r.channels)
        if (c.freq == freq) return &c;
    return nullptr;
}

// A channel that may be part of a channel of that width.
bool usable_in(const RadioChannel *c, int width) {
    if (!c) return false;
    if (width >= 160) return !c->no_160mhz;
    if (width >= 80) return !c->no_80mhz;
    return true;
}

// Lowest 20 MHz channel of the block that holds freq, or -1 below the first block. The integer
// division rounds down to a whole block: 5220 at 80 MHz gives 5180 + 40 / 80 * 80 = 5180, and 5260
// starts the next block.
int block_start(int freq, int width) {
    const int base = freq >= BLOCKS_HIGH_START ? BLOCKS_HIGH_START : BLOCKS_LOW_START;
    return freq < base ? -1 : base + (freq - base) / width * width;
}

// The place bit of position pos (0 = lowest) in a block of width MHz.
unsigned place_bit(int pos, int width) { return 1u << (pos + (8 - width / 20) / 2); }

// A channel has a place only if every 20 MHz part of its block exists and allows the width. For
// 5220 at 80 MHz the block starts at 5180, pos is 2, and the bit is 1 << (2 + 2) = 0x10, 10 MHz
// above the centre.
unsigned places_5ghz(const RadioInfo &r, int freq, int width) {
    const int start = block_start(freq, width);
    if (start < 0) return 0;
    for (int f = start; f < start + width; f += 20)
        if (!usable_in(find_channel(r, f), width)) return 0;
    const int pos = (freq - start) / 20;
    const RadioChannel *c = find_channel(r, freq);
    // c is not null here, because freq comes from the radio's own channel list. The lower half of
    // a 40 MHz pair extends upwards and the upper half downwards, so each checks its own limit.
    if (width == 40 && ((pos == 0 && c->no_ht40_plus) || (pos == 1 && c->no_ht40_minus))) return 0;
    return place_bit(pos, width);
}

// The 2.4 GHz band has no fixed blocks, so a channel can have both places: 2437 gets both bits
// when 2417 and 2457 exist and neither direction is barred.
unsigned places_2ghz(const RadioInfo &r, int freq, int width) {
    if (width != 40) return 0;
    const RadioChannel *c = find_channel(r, freq);
    unsigned places = 0;
    if (find_channel(r, freq + 20) && !c->no_ht40_plus) places |= CHAN_CENTRE_MINUS_10;
    if (find_channel(r, freq - 20) && !c->no_ht40_minus) places |= CHAN_CENTRE_PLUS_10;
    return places;
}

int normal_width(int width) { return width == 8080 ? 80 : width; }

using ListKey = std::tuple<const RadioInfo *, std::string, int, int>;
// The keys hold pointers to radio descriptions, so the lists must be dropped whenever those
// descriptions are.
std::map<ListKey, std::vector<ChannelEntry>> &kept_lists() {
    static std::map<ListKey, std::vector<ChannelEntry>> lists;
    return lists;
}

int width_setting(const char *ifname) {
    const char *bw = nvram_nget("%s_channelbw", ifname);
    if (strcmp(bw, "80+80") == 0) return 80;
    const int w = atoi(bw);
    return w == 2040 ? 40 : w;
}

}  // namespace

int ieee80211_mhz2ieee(int freq) {
    if (freq == 2484) return 14;
    if (freq >= 2407 && freq < 2484) return (freq - 2407) / 5;
    if (freq >= 4910 && freq <= 4980) return (freq - 4000) / 5;
    // Must come before the 5 GHz range, which also contains 5935 and would give 187.
    if (freq == 5935) return 2;  // 6 GHz channel 2
    if (freq > 5950 && freq <= 7115) return (freq - 5950) / 5;
    if (freq >= 5000 && freq < 5950) return (freq - 5000) / 5;
    if (freq >= 58320 && freq <= 70200) return (freq - 56160) / 2160;
    return 0;
}

std::vector<ChannelEntry> mac80211_get_channels_simple(const char *ifname, const char *country, int width, int max) {
    const RadioInfo *r = radio_of(ifname);
    if (!r) return {};
    width = normal_width(width);
    // country only separates the kept lists; the channels themselves come from the radio
    // description.
    const ListKey key{r, country ? country : "", width, max};
    auto kept = kept_lists().find(key);
    if (kept != kept_lists().end()) return kept->second;
    std::vector<ChannelEntry> list;
    for (const RadioChannel &c : r->channels) {
        // A max of 0 or less means no limit.
        if (max > 0 && static_cast<int>(list.size()) >= max) break;
        unsigned places = 0;
        if (width > 20) {
            places = c.freq > 4000 ? places_5ghz(*r, c.freq, width) : places_2ghz(*r, c.freq, width);
            if (places == 0) continue;
        }
        list.push_back({c.freq, places});
    }
    kept_lists()[key] = list;
    return list;
}

void invalidate_channelcache() {
    kept_lists().clear();
    wireless_internal::forget_radios();
}

std::optional<AutoChannel> mac80211autochannel(const char *ifname, int mode) {
    const RadioInfo *r = radio_of(ifname);
    if (!r) return std::nullopt;
    const int width = mode == 4 ? 160 : mode == 2 ? 80 : mode == 1 ? 40 : 20;
    std::optional<AutoChannel> best;
    uint64_t best_busy = 0;  // per mille of the listening time
    int best_noise = 0;
    for (const ChannelEntry &c : mac80211_get_channels_simple(ifname, "", width, 0)) {
        for (const wireless_internal::SurveyEntry &s : r->survey) {
            // Skipping entries without listening time also avoids a division by zero.
            if (s.freq != c.freq || s.active == 0) continue;
            const uint64_t busy = s.busy * 1000 / s.active;
            // A busy time of 30 out of 120 counts as 250 per mille. Full ties keep the earlier
            // channel, so the list's ascending order decides for the lowest frequency.
            if (!best || busy < best_busy || (busy == best_busy && s.noise < best_noise)) {
                best = AutoChannel{c.freq, c.flags};
                best_busy = busy;
                best_noise = s.noise;
            }
        }
    }
    return best;
}

const char *get_channeloffset(const char *ifname, int *direction, int *index) {
    const int freq = nvram_ngeti("%s_channel", ifname);
    const int width = width_setting(ifname);
    if (freq <= 0 || width < 40 || width > 160) return "HT20";
    if (freq < 4000) {
        if (width != 40) return "HT20";
        bool above = nvram_nmatch("ull", "%s_nctrlsb", ifname) || nvram_nmatch("upper", "%s_nctrlsb", ifname);
        // The band's edges override the setting: 2462 with "upper" would need 2482 and turns to
        // below, while 2412 can only go above.
        if (above && freq + 20 > 2472) above = false;
        if (!above && freq - 20 < 2412) above = true;
        *direction = above ? 1 : -1;
        *index = 2;
        return above ? "HT40+" : "HT40-";
    }
    const int start = block_start(freq, width);
    if (start < 0) return "HT20";
    // 5200 at 80 MHz has start 5180 and centre 5210, so direction is 1 and index 2.
    const int centre = start + width / 2 - 10;
    *direction = centre > freq ? 1 : -1;
    *index = abs(centre - freq) / 5;
    // The sign comes from the channel's place in its 40 MHz pair, not from the direction: 5200 is
    // the upper half of its pair and gives "HT40-", though the 80 MHz centre lies above it.
    return (freq - start) / 20 % 2 == 0 ? "HT40+" : "HT40-";
}
