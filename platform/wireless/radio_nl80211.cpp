// The radios as the kernel reports them over nl80211 (split wiphy dump,
// nl80211_wiphy.h), with the channel survey of each radio's base interface.
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/board/board.h"
#include "platform/utils/files.h"
#include "platform/utils/strings.h"
#include "platform/wireless/nl80211_request.h"
#include "platform/wireless/nl80211_wiphy.h"
#include "platform/wireless/radio_info.h"

namespace wireless_internal {

namespace {

// The link's last path part is the driver name: a target ending in "/drivers/ath9k" gives "ath9k".
std::string driver_of(int phy) {
    const std::string link = vl_sprintf("/sys/class/ieee80211/phy%d/device/driver", phy);
    char target[256];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // A PHY without a readable driver link gets a general name, which matches none of the driver
    // family tests in radios.cpp.
    if (n <= 0) return "mac80211";
    const std::string path(target, static_cast<size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

std::optional<EtherAddr> mac_of(int phy) {
    std::optional<std::string> text = read_file(vl_sprintf("/sys/class/ieee80211/phy%d/macaddress", phy).c_str());
    if (!text) return std::nullopt;
    // The sysfs text ends in a newline, which is cut off before the address is parsed.
    return ether_atoe(text->substr(0, text->find('\n')));
}

std::vector<SurveyEntry> survey_of(const char *ifname) {
    std::vector<SurveyEntry> list;
    // The survey is asked for by interface, not by PHY; index 0 means there is no such interface,
    // and the survey stays empty.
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
        // The byte holds a signed dBm value: 161 reads as -95. The same -95 stands in when the
        // driver reports no noise.
        e.noise = info[NL80211_SURVEY_INFO_NOISE] ? static_cast<int8_t>(nla_get_u8(info[NL80211_SURVEY_INFO_NOISE])) : -95;
        // The two times are taken only as a pair, so a busy time never stands beside a missing
        // active time.
        if (info[NL80211_SURVEY_INFO_TIME] && info[NL80211_SURVEY_INFO_TIME_BUSY]) {
            e.active = nla_get_u64(info[NL80211_SURVEY_INFO_TIME]);
            e.busy = nla_get_u64(info[NL80211_SURVEY_INFO_TIME_BUSY]);
        }
        // This attribute is a flag: its presence is the value.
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
        // A split dump spreads one PHY over several messages. The first creates the entry, and
        // later ones add to it.
        RadioInfo &r = by_phy[phy];
        r.phy = phy;
        read_wiphy_part(r, tb);
    });
    std::vector<RadioInfo> list;
    for (auto &[phy, r] : by_phy) {
        // The radio number is the place in the map's ascending PHY order, not the PHY index: phy0
        // and phy2 become radios 0 and 1. The board key and interface name below use this number.
        const int n = static_cast<int>(list.size());
        r.driver = driver_of(phy);
        r.mac80211 = true;
        // RadioInfo promises ascending frequencies, whatever order the dump parts brought them in.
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
