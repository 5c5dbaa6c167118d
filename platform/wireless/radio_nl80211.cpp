// The radios as the kernel reports them over nl80211 (split wiphy dump), with
// the channel survey of each radio's base interface.
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/board/board.h"
#include "platform/utils/files.h"
#include "platform/utils/strings.h"
#include "platform/wireless/nl80211_request.h"
#include "platform/wireless/radio_info.h"

namespace wireless_internal {

namespace {

bool ext_feature(const nlattr *attr, int bit) {
    if (!attr || nla_len(attr) * 8 <= bit) return false;
    const auto *bytes = static_cast<const unsigned char *>(nla_data(attr));
    return bytes[bit / 8] & (1u << (bit % 8));
}

void read_channels(RadioInfo &r, nlattr *freqs) {
    nlattr *freq;
    int rem;
    nla_for_each_nested(freq, freqs, rem) {
        nlattr *tb[NL80211_FREQUENCY_ATTR_MAX + 1];
        if (nla_parse_nested(tb, NL80211_FREQUENCY_ATTR_MAX, freq, nullptr) < 0) continue;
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
        if (!tb[NL80211_BAND_IFTYPE_ATTR_IFTYPES] || !tb[NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY]) continue;
        nlattr *types[NL80211_IFTYPE_MAX + 1];
        if (nla_parse_nested(types, NL80211_IFTYPE_MAX, tb[NL80211_BAND_IFTYPE_ATTR_IFTYPES], nullptr) == 0 &&
            types[NL80211_IFTYPE_AP])
            return true;
    }
    return false;
}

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
            if (which == NL80211_BAND_2GHZ) r.vht_2ghz = true;
            else r.vht = true, r.vht_capa = nla_get_u32(tb[NL80211_BAND_ATTR_VHT_CAPA]);
        }
        if (tb[NL80211_BAND_ATTR_IFTYPE_DATA] && ap_has_he(tb[NL80211_BAND_ATTR_IFTYPE_DATA])) r.he = true;
        if (tb[NL80211_BAND_ATTR_FREQS]) read_channels(r, tb[NL80211_BAND_ATTR_FREQS]);
    }
}

bool beacon_interval_limited(nlattr *combinations) {
    nlattr *comb;
    int rem;
    nla_for_each_nested(comb, combinations, rem) {
        nlattr *tb[NUM_NL80211_IFACE_COMB];
        if (nla_parse_nested(tb, NUM_NL80211_IFACE_COMB - 1, comb, nullptr) < 0) continue;
        if (tb[NL80211_IFACE_COMB_STA_AP_BI_MATCH] || tb[NL80211_IFACE_COMB_BI_MIN_GCD]) return true;
    }
    return false;
}

// One message of the split dump: whatever part of the PHY it carries.
void read_wiphy_part(RadioInfo &r, nlattr **tb) {
    if (tb[NL80211_ATTR_WIPHY_BANDS]) read_bands(r, tb[NL80211_ATTR_WIPHY_BANDS]);
    if (tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_TX]) r.tx_antennas = nla_get_u32(tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_TX]);
    if (tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_RX]) r.rx_antennas = nla_get_u32(tb[NL80211_ATTR_WIPHY_ANTENNA_AVAIL_RX]);
    if (tb[NL80211_ATTR_FEATURE_FLAGS]) {
        const uint32_t features = nla_get_u32(tb[NL80211_ATTR_FEATURE_FLAGS]);
        r.static_smps = r.static_smps || (features & NL80211_FEATURE_STATIC_SMPS);
        r.dynamic_smps = r.dynamic_smps || (features & NL80211_FEATURE_DYNAMIC_SMPS);
    }
    if (ext_feature(tb[NL80211_ATTR_EXT_FEATURES], NL80211_EXT_FEATURE_AIRTIME_FAIRNESS)) r.airtime_fairness = true;
    if (tb[NL80211_ATTR_SUPPORT_AP_UAPSD]) r.ap_uapsd = true;
    if (tb[NL80211_ATTR_INTERFACE_COMBINATIONS] && beacon_interval_limited(tb[NL80211_ATTR_INTERFACE_COMBINATIONS]))
        r.beacon_limit = true;
}

std::string driver_of(int phy) {
    const std::string link = vl_sprintf("/sys/class/ieee80211/phy%d/device/driver", phy);
    char target[256];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return "mac80211";
    const std::string path(target, static_cast<size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

std::optional<EtherAddr> mac_of(int phy) {
    std::optional<std::string> text = read_file(vl_sprintf("/sys/class/ieee80211/phy%d/macaddress", phy).c_str());
    if (!text) return std::nullopt;
    return ether_atoe(text->substr(0, text->find('\n')));
}

std::vector<SurveyEntry> survey_of(const char *ifname) {
    std::vector<SurveyEntry> list;
    const unsigned index = if_nametoindex(ifname);
    if (index == 0) return list;
    nl80211_dump(NL80211_CMD_GET_SURVEY, static_cast<int>(index), false, [&](nlattr **tb) {
        nlattr *info[NL80211_SURVEY_INFO_MAX + 1];
        if (!tb[NL80211_ATTR_SURVEY_INFO] ||
            nla_parse_nested(info, NL80211_SURVEY_INFO_MAX, tb[NL80211_ATTR_SURVEY_INFO], nullptr) < 0 ||
            !info[NL80211_SURVEY_INFO_FREQUENCY])
            return;
        SurveyEntry e;
        e.freq = static_cast<int>(nla_get_u32(info[NL80211_SURVEY_INFO_FREQUENCY]));
        e.noise = info[NL80211_SURVEY_INFO_NOISE] ? static_cast<int8_t>(nla_get_u8(info[NL80211_SURVEY_INFO_NOISE])) : -95;
        if (info[NL80211_SURVEY_INFO_TIME] && info[NL80211_SURVEY_INFO_TIME_BUSY]) {
            e.active = nla_get_u64(info[NL80211_SURVEY_INFO_TIME]);
            e.busy = nla_get_u64(info[NL80211_SURVEY_INFO_TIME_BUSY]);
        }
        e.in_use = info[NL80211_SURVEY_INFO_IN_USE] != nullptr;
        list.push_back(e);
    });
    return list;
}

}  // namespace

std::vector<RadioInfo> radios_from_nl80211() {
    std::map<int, RadioInfo> by_phy;
    nl80211_dump(NL80211_CMD_GET_WIPHY, 0, true, [&](nlattr **tb) {
        if (!tb[NL80211_ATTR_WIPHY]) return;
        const int phy = static_cast<int>(nla_get_u32(tb[NL80211_ATTR_WIPHY]));
        RadioInfo &r = by_phy[phy];
        r.phy = phy;
        read_wiphy_part(r, tb);
    });
    std::vector<RadioInfo> list;
    for (auto &[phy, r] : by_phy) {
        const int n = static_cast<int>(list.size());
        r.driver = driver_of(phy);
        r.mac80211 = true;
        std::sort(r.channels.begin(), r.channels.end(),
                  [](const RadioChannel &a, const RadioChannel &b) { return a.freq < b.freq; });
        r.mac = mac_of(phy);
        // The kernel cannot tell an extended-power card; the board says so.
        r.emp = board_get(vl_sprintf("radio%d_emp", n).c_str()) == "1";
        r.survey = survey_of(vl_sprintf("wlan%d", n).c_str());
        list.push_back(std::move(r));
    }
    return list;
}

}  // namespace wireless_internal
