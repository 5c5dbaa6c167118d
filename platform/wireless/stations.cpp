// On a kernel with wireless PHYs the peers come from nl80211's station dump;
// otherwise from the board's description of the radio.
#include "platform/wireless/stations.h"

#include <net/if.h>

#include <cstring>

#include "platform/wireless/nl80211_request.h"
#include "platform/wireless/radio_info.h"

using wireless_internal::Peer;
using wireless_internal::RadioInfo;
using wireless_internal::radio_of;

namespace {

// The kernel is asked on each call and nothing is kept, so the list follows stations as they come
// and go.
std::vector<Peer> peers_from_kernel(const char *ifname) {
    std::vector<Peer> peers;
    const unsigned index = if_nametoindex(ifname);
    if (index == 0) return peers;
    wireless_internal::nl80211_dump(NL80211_CMD_GET_STATION, static_cast<int>(index), false, [&](nlattr **tb) {
        // The copy below takes exactly 6 bytes, so an address of another length is skipped.
        if (!tb[NL80211_ATTR_MAC] || nla_len(tb[NL80211_ATTR_MAC]) != 6) return;
        Peer p;
        memcpy(p.mac.data(), nla_data(tb[NL80211_ATTR_MAC]), 6);
        nlattr *info[NL80211_STA_INFO_MAX + 1];
        // The info array is filled only by a successful parse, hence the order of these tests. A
        // peer without a signal value is still listed, with signal 0.
        if (tb[NL80211_ATTR_STA_INFO] &&
            nla_parse_nested(info, NL80211_STA_INFO_MAX, tb[NL80211_ATTR_STA_INFO], nullptr) == 0 &&
            info[NL80211_STA_INFO_SIGNAL])
            p.signal = static_cast<int8_t>(nla_get_u8(info[NL80211_STA_INFO_SIGNAL]));
        peers.push_back(p);
    });
    return peers;
}

std::vector<Peer> peers_of(const char *ifname) {
    if (wireless_internal::kernel_has_phys()) return peers_from_kernel(ifname);
    // Board peers come from the cached radio list and change only when it is read again.
    const RadioInfo *r = radio_of(ifname);
    return r ? r->peers : std::vector<Peer>{};
}

// The noise comes from the survey stored with the radio, not from a new measurement: 0 without a
// radio, else the first entry in use.
int noise_of(const RadioInfo *r) {
    if (!r) return 0;
    for (const wireless_internal::SurveyEntry &s : r->survey)
        if (s.in_use) return s.noise;
    return -95;  // what a quiet channel gives when nothing was measured
}

}  // namespace

std::vector<EtherAddr> getassoclist(const char *ifname) {
    std::vector<EtherAddr> list;
    for (const Peer &p : peers_of(ifname)) list.push_back(p.mac);
    return list;
}

int getWifiInfo(const char *ifname, const EtherAddr &mac, int field) {
    for (const Peer &p : peers_of(ifname)) {
        if (p.mac != mac) continue;
        // Any field other than WIFI_INFO_SIGNAL gives the noise, which belongs to the radio and is
        // the same for each of its peers.
        return field == WIFI_INFO_SIGNAL ? p.signal : noise_of(radio_of(ifname));
    }
    return 0;
}
