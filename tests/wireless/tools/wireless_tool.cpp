// Test tool: runs the wireless layer's functions inside the sandbox.
//
//   wireless_tool radios                    every radio's inventory and capability answers
//   wireless_tool channels IF WIDTH         "FREQ FLAGS" per channel (flags in hex)
//   wireless_tool autochannel IF MODE       "FREQ FLAGS", or "none"
//   wireless_tool offset IF                 "WORD DIRECTION INDEX"
//   wireless_tool caps IF SGI GF WIDE LDPC  the HT capability text
//   wireless_tool vhtcaps IF SGI W80 W160 W8080 SUBF MUBF
//   wireless_tool stations IF               "MAC SIGNAL NOISE" per associated peer
//   wireless_tool antennas IF TX RX         sets the antennas, prints the command's status
//   wireless_tool iso COUNTRY               the country's code, or "none"
//   wireless_tool hostapd_conf RADIO FIRST POSITION
//   wireless_tool launch_hostapd CONF IF
//   wireless_tool legacy_ap IF
//   wireless_tool supplicant_conf IF ADHOC
//   wireless_tool htmode IF                 the HT mode word of the interface's channel settings
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/utils/mac.h"
#include "platform/wireless/wireless.h"
#include "wireless/access_point.h"
#include "wireless/radio_setup.h"
#include "wireless/station.h"

namespace {

struct Test {
    const char *name;
    int (*test)(const char *);
};

constexpr Test TESTS[] = {
    {"mac80211", is_mac80211},   {"ath9k", is_ath9k},
    {"ath10k", is_ath10k},       {"ath11k", is_ath11k},
    {"2ghz", has_2ghz},          {"5ghz", has_5ghz},
    {"ht", has_ht},              {"ac", has_ac},
    {"ax", has_ax},              {"qam256", has_qam256},
    {"uapsd", has_uapsd},        {"static_smps", has_static_smps},
    {"dynamic_smps", has_dynamic_smps}, {"airtime_fairness", has_airtime_fairness},
    {"beacon_limit", has_beacon_limit}, {"emp", isEMP},
    {"superchannel", issuperchannel},
};

int radios() {
    const int count = getdevicecount();
    printf("count=%d\n", count);
    for (int n = 0; n < count; ++n) {
        const std::string ifname = "wlan" + std::to_string(n);
        std::string yes;
        for (const Test &t : TESTS)
            if (t.test(ifname.c_str())) yes += std::string(yes.empty() ? "" : " ") + t.name;
        std::array<unsigned char, 6> mac{};
        const std::string mac_text = wl_hwaddr(ifname.c_str(), mac) == 0 ? ether_etoa(mac) : "none";
        printf("%s phy=%d antennas=%u/%u mac=%s: %s\n", ifname.c_str(), get_ath9k_phy_idx(n),
               mac80211_get_avail_tx_antenna(ifname.c_str()), mac80211_get_avail_rx_antenna(ifname.c_str()),
               mac_text.c_str(), yes.c_str());
    }
    return 0;
}

int channels(const char *ifname, int width) {
    for (const ChannelEntry &c : mac80211_get_channels_simple(ifname, "US", width, 255))
        printf("%d %02x\n", c.freq, c.flags);
    return 0;
}

int autochannel(const char *ifname, int mode) {
    std::optional<AutoChannel> c = mac80211autochannel(ifname, mode);
    if (c) printf("%d %02x\n", c->freq, c->flags);
    else printf("none\n");
    return 0;
}

int offset(const char *ifname) {
    int direction = 0, index = 6;
    const char *word = get_channeloffset(ifname, &direction, &index);
    printf("%s %d %d\n", word, direction, index);
    return 0;
}

int stations(const char *ifname) {
    for (const EtherAddr &mac : getassoclist(ifname))
        printf("%s %d %d\n", ether_etoa(mac).c_str(), getWifiInfo(ifname, mac, WIFI_INFO_SIGNAL),
               getWifiInfo(ifname, mac, WIFI_INFO_NOISE));
    return 0;
}

bool on(const char *arg) { return strcmp(arg, "1") == 0; }

}  // namespace

int main(int argc, char **argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "radios" && argc == 2) return radios();
    if (cmd == "channels" && argc == 4) return channels(argv[2], atoi(argv[3]));
    if (cmd == "autochannel" && argc == 4) return autochannel(argv[2], atoi(argv[3]));
    if (cmd == "offset" && argc == 3) return offset(argv[2]);
    if (cmd == "caps" && argc == 7) {
        printf("%s\n", mac80211_get_caps(argv[2], on(argv[3]), on(argv[4]), on(argv[5]), on(argv[6])).c_str());
        return 0;
    }
    if (cmd == "vhtcaps" && argc == 9) {
        printf("%s\n", mac80211_get_vhtcaps(argv[2], on(argv[3]), on(argv[4]), on(argv[5]), on(argv[6]),
                                            on(argv[7]), on(argv[8])).c_str());
        return 0;
    }
    if (cmd == "stations" && argc == 3) return stations(argv[2]);
    if (cmd == "antennas" && argc == 5) {
        printf("%d\n", mac80211_set_antennas(argv[2], static_cast<uint32_t>(atoi(argv[3])),
                                             static_cast<uint32_t>(atoi(argv[4]))));
        return 0;
    }
    if (cmd == "iso" && argc == 3) {
        const char *code = getIsoName(argv[2]);
        printf("%s\n", code ? code : "none");
        return 0;
    }
    if (cmd == "hostapd_conf" && argc == 5) {
        write_hostapd_conf(argv[2], atoi(argv[3]), atoi(argv[4]));
        return 0;
    }
    if (cmd == "launch_hostapd" && argc == 4) {
        launch_hostapd(argv[2], argv[3]);
        return 0;
    }
    if (cmd == "legacy_ap" && argc == 3) {
        setup_legacy_ap_security(argv[2]);
        return 0;
    }
    if (cmd == "supplicant_conf" && argc == 4) {
        write_supplicant_conf(argv[2], atoi(argv[3]));
        return 0;
    }
    if (cmd == "htmode" && argc == 3) {
        printf("%s\n", gethtmode(argv[2]));
        return 0;
    }
    fprintf(stderr, "usage: see the head of wireless_tool.cpp\n");
    return 255;
}
