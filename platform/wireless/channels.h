// Channels: frequency to channel number, the channels a radio offers with the
// places a wide channel may take there, automatic channel choice, and the
// offset of the configured channel within its wide channel.
#pragma once

#include <optional>
#include <vector>

// Channel number of a frequency in MHz (2.4, 5, 6 and 60 GHz bands; 4.9 GHz
// public safety); 0 for none.
int ieee80211_mhz2ieee(int freq);

// Where a 20 MHz channel may sit inside a wide channel of the asked width:
// one bit per position, by the distance of the channel from the wide
// channel's centre (the 40 MHz bits are the middle two).
enum ChannelPlace : unsigned {
    CHAN_CENTRE_MINUS_70 = 0x01,  // lowest of a 160 MHz channel
    CHAN_CENTRE_MINUS_50 = 0x02,
    CHAN_CENTRE_MINUS_30 = 0x04,  // lowest of an 80 MHz channel
    CHAN_CENTRE_MINUS_10 = 0x08,  // lower of a 40 MHz channel ("HT40+")
    CHAN_CENTRE_PLUS_10 = 0x10,   // upper of a 40 MHz channel ("HT40-")
    CHAN_CENTRE_PLUS_30 = 0x20,   // highest of an 80 MHz channel
    CHAN_CENTRE_PLUS_50 = 0x40,
    CHAN_CENTRE_PLUS_70 = 0x80,   // highest of a 160 MHz channel
};

struct ChannelEntry {
    int freq;        // MHz
    unsigned flags;  // ChannelPlace bits; 0 for width 20
};

// The channels the interface's radio offers for width (20, 40, 80, 160;
// 8080 asks for 80) under the regulatory domain in force, ascending, at most
// max entries. For widths above 20 only channels with a place are listed.
// country names the domain the caller set; lists are kept per process until
// invalidate_channelcache.
std::vector<ChannelEntry> mac80211_get_channels_simple(const char *ifname, const char *country, int width, int max);
// Drops the kept channel lists and the radio descriptions behind them.
void invalidate_channelcache();

// The quietest channel for a width chosen by mode (0: 20, 1: 40, 2: 80,
// 4: 160 MHz), from the radio's channel survey: the least busy share of its
// listening time, then the lowest noise, then the lowest frequency. None when
// the survey has nothing on any channel of that width.
struct AutoChannel {
    int freq;
    unsigned flags;  // the channel's ChannelPlace bits for that width
};
std::optional<AutoChannel> mac80211autochannel(const char *ifname, int mode);

// The configured channel of ifname (`<if>_channel`, MHz) inside its wide
// channel (`<if>_channelbw`; 2040 counts as 40, "80+80" as 80): returns
// "HT40+" when the secondary 20 MHz channel is above, "HT40-" when below,
// "HT20" for narrow or automatic channels. For wide channels *direction is +1
// when the centre lies above the channel, -1 below, and *index the distance to
// the centre in 5 MHz steps (unsigned; multiply by the direction). Both are
// left as they are for "HT20". On 2.4 GHz the side of a 40 MHz channel
// follows `<if>_nctrlsb` ("ull" or "upper": above), unless the band ends there.
const char *get_channeloffset(const char *ifname, int *direction, int *index);
