// What the wireless tests share: boards, the radio settings of an access
// point, and the hostapd writer run through the test tool.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/sandbox.h"

namespace wifi_test {

using Keys = std::map<std::string, std::string>;

inline constexpr const char *TOOL = "/.harness/bin/wireless_tool";

// wlan0: a 5 GHz 802.11ac radio; wlan1: a 2.4 GHz 802.11n radio.
inline const Keys DUAL_BAND_AC = {
    {"radios", "2"},
    {"radio0_driver", "ath10k_pci"},
    {"radio0_bands", "5g"},
    {"radio0_ht_capa", "0x19ef"},
    {"radio0_vht_capa", "0x38979f6"},
    {"radio0_ap_uapsd", "1"},
    {"radio0_mac", "00:11:22:33:44:50"},
    {"radio1_driver", "ath9k"},
    {"radio1_bands", "2g"},
    {"radio1_ht_capa", "0x11ee"},
    {"radio1_beacon_limit", "1"},
    {"radio1_static_smps", "1"},
    {"radio1_mac", "00:11:22:33:44:60"},
};

// The same router with 802.11ax radios.
inline Keys dual_band_ax() {
    Keys k = DUAL_BAND_AC;
    k["radio0_driver"] = "ath11k_pci";
    k["radio0_he"] = "1";
    k["radio1_driver"] = "ath11k_pci";
    k["radio1_he"] = "1";
    return k;
}

// An open access point on radio r, bridged into br0, on a fixed channel.
inline Keys access_point(const std::string &r, const std::string &net_mode, const std::string &channel,
                         const std::string &width) {
    return {{r + "_net_mode", net_mode}, {r + "_channel", channel}, {r + "_channelbw", width},
            {r + "_mode", "ap"},         {r + "_ssid", "velmar-" + r}, {r + "_akm", "disabled"},
            {r + "_bridged", "1"},       {"lan_ifname", "br0"},       {"lan_ipaddr", "192.168.1.1"},
            {"wan_proto", "disabled"},   {"wlan0_regdomain", "GERMANY"}};
}

inline Keys with(Keys base, const Keys &more) {
    for (const auto &[k, v] : more) base[k] = v;
    return base;
}

// One call of write_hostapd_conf: {first, position}.
using Step = std::pair<int, int>;

inline harness::RunResult write_conf(const harness::Sandbox &sb, const std::string &radio,
                                     const std::vector<Step> &steps) {
    harness::RunResult all;
    for (const auto &[first, position] : steps) {
        harness::RunResult r =
            sb.run({TOOL, "hostapd_conf", radio, std::to_string(first), std::to_string(position)});
        EXPECT_EQ(r.status, 0) << r.err;
        all.status = r.status;
        all.out += r.out;
        all.err += r.err;
    }
    return all;
}

inline std::vector<std::string> lines_of(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// "" when every expected line is a whole line of text, in this order;
// otherwise the first one missing.
inline std::string first_missing(const std::string &text, const std::vector<std::string> &expected) {
    const std::vector<std::string> have = lines_of(text);
    size_t at = 0;
    for (const std::string &want : expected) {
        while (at < have.size() && have[at] != want) ++at;
        if (at == have.size()) return want;
        ++at;
    }
    return "";
}

// The permission bits of a file inside the sandbox; -1 when it is missing.
inline int mode_of(const harness::Sandbox &sb, const std::string &path) {
    struct stat st {};
    if (stat(sb.host_path(path).c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace wifi_test
