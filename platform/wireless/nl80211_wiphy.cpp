// One message of nl80211's split wiphy dump read into a radio description.
#include "platform/wireless/nl80211_wiphy.h"

#include <linux/nl80211.h>

namespace wireless_internal {

namespace {

// Tests one bit of a byte array, lowest bit first: bit 20 is bit 4 of byte 2. An array too short
// to hold the bit, as from a kernel that does not know the feature, counts as not supported.
bool ext_feature(const nlattr *attr, int bit) {
    if (!attr || nla_len(attr) * 8 <= bit) return false;
    const auto *bytes = static_cast<const unsigned char *>(nla_data(attr));
    return bytes[bit / 8] & (1u << (bit % 8));
}

// Appends and never clears, because a split dump can spread the channels of one band over several
// messages.
void read_channels(RadioInfo &r, nlattr *freqs) {
    nlattr *freq;
    int rem;
    nla_for_each_nested(freq, freqs, rem) {
        nlattr *tb[NL80211_FREQUENCY_ATTR_MAX + 1];
        if (nla_parse_nested(tb, NL80211_FREQUENCY_ATTR_MAX, freq, nullptr) < 0) continue;
        // Channels the kernel has disabled are left out, so the rest of the program sees them as
        // missing. The limits below are flag attributes without a value: being present is what
        // sets them.
        if (!tb[NL80211_FREQUENCY_ATTR_FREQ] || tb[NL80211_FREQUENCY_ATTR_DISABLED]) continue;
        r.channels.push_back({.freq = static_cast<int>(nla_get_u32(tb[NL80211_FREQUENCY_ATTR_FREQ])),
                              .no_ht40_minus = tb[NL80211_FREQUENCY_ATTR_NO_HT40_MINUS] != nullptr,
                              .no_ht40_plus = tb[NL80211_FREQUENCY_ATTR_NO_HT40_PLUS] != nullptr,
                              .no_80mhz = tb[NL80211_FREQUENCY_ATTR_NO_80MHZ] != nullptr,
                              .no_160mhz = tb[NL80211_FREQUENCY_ATTR_NO_160MHZ] != nullptr});
    }
}

// HE capabilities offered to access points.
bool ap_has_he(nlattr *iftype_data) {
    nlattr *entry;
    int rem;
    nla_for_each_nested(entry, iftype_data, rem) {
        nlattr *tb[NL80211_BAND_IFTYPE_ATTR_MAX + 1];
        if (nla_parse_nested(tb, NL80211_BAND_IFTYPE_ATTR_MAX, entry, nullptr) < 0) continue;
        // The interface types and the HE capabilities must stand in the same entry, since each
        // entry describes one group of types. HE offered only to stations therefore does not
        // count.
        if (!tb[NL80211_BAND_IFTYPE_ATTR_IFTYPES] || !tb[NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY]) continue;
        nlattr *types[NL80211_IFTYPE_MAX + 1];
        if (nla_parse_nested(types, NL80211_IFTYPE_MAX, tb[NL80211_BAND_IFTYPE_ATTR_IFTYPES], nullptr) == 0 &&
            types[NL80211_IFTYPE_AP])
            return true;
    }
    return false;
}

// The type of each nested attribute is the band's number. A message may bring only some of a
// band's attributes, so each one is checked before it is read.
void read_bands(RadioInfo &r, nlattr *bands) {
    nlattr *band;
    int rem;
    nla_for_each_nested(band, bands, rem) {
        nlattr *tb[NL80211_BAND_ATTR_MAX + 1];
        if (nla_parse_nested(tb, NL80211_BAND_ATTR_MAX, band, nullptr) < 0) continue;
        const int which = nla_type(band);
        if (which == NL80211_BAND_2GHZ) r.band_2ghz = true;
        if (which == NL80211_BAND_5GHZ) r.band_5ghz = true;
        if (tb[NL80211_BAND_ATTR_HT_CAPA]) r.ht = true, r.ht_capa = nla_get_u16(tb[NL80211_BAND_ATTR_HT_CAPA]);
        if (tb[NL80211_BAND_ATTR_VHT_CAPA]) {
            // VHT on 2.4 GHz gets a flag of its own, so that vht and vht_capa speak only for the
            // other bands.
            if (which == NL80211_BAND_2GHZ) r.vht_2ghz = true;
            else r.vht = true, r.vht_capa = nla_get_u32(tb[NL80211_BAND_ATTR_VHT_CAPA]);
        }
        if (tb[NL80211_BAND_ATTR_IFTYPE_DATA] && ap_has_he(tb[NL80211_BAND_ATTR_IFTYPE_DATA])) r.he = true;
        if (tb[NL80211_BAND_ATTR_FREQS]) read_channels(r, tb[NL80211_BAND_ATTR_FREQS]);
    }
}

// One limited combination is enough: either the beacon intervals must match, or a smallest common
// divisor is set for them.
bool beacon_interval_limited(nlattr *combinations) {
    nlattr *comb;
    int rem;
    nla_for_each_nested(comb, combinations, rem) {
        // The enum's count is one more than its highest attribute, so it sizes the array, and the
        // parser gets the count less one.
        nlattr *tb[NUM_NL80211_IFACE_COMB];
        if (nla_parse_nested(tb, NUM_NL80211_IFACE_COMB - 1, comb, nullptr) < 0) continue;
        if (tb[NL80211_IFACE_COMB_STA_AP_BI_MATCH] || tb[NL80211_IFACE_COMB_BI_MIN_GCD]) return true;
    }
    return false;
}

}  // namespace

// Touches only the fields whose attributes are in this message, so values from earlier parts of
// the same PHY stay. The caller must pass the same r for all parts of one PHY.
void read_wiphy_part(RadioInfo &r, nlattr **tb) {
    if (tb[NL80211_ATTR_WIPHY_BANDS]) read_bands(r, tb[NL80211_ATTR_WIPHY_BANDS]);
    if (tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_TX]) r.tx_antennas = nla_get_u32(tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_TX]);
    if (tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_RX]) r.rx_antennas = nla_get_u32(tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_RX]);
    if (tb[NL80211_ATTR_FEATURE_FLAGS]) {
        const uint32_t features = nla_get_u32(tb[NL80211_ATTR_FEATURE_FLAGS]);
        // The old value is kept in the result, so a later message without the bit cannot clear it.
        r.static_smps = r.static_smps || (features & NL80211_FEATURE_STATIC_SMPS);
        r.dynamic_smps = r.dynamic_smps || (features & NL80211_FEATURE_DYNAMIC_SMPS);
    }
    if (ext_feature(tb[NL80211_ATTR_EXT_FEATURES], NL80211_EXT_FEATURE_AIRTIME_FAIRNESS)) r.airtime_fairness = true;
    if (tb[NL80211_ATTR_SUPPORT_AP_UAPSD]) r.ap_uapsd = true;
    if (tb[NL80211_ATTR_INTERFACE_COMBINATIONS] && beacon_interval_limited(tb[NL80211_ATTR_INTERFACE_COMBINATIONS]))
        r.beacon_limit = true;
}

}  // namespace wireless_internal
