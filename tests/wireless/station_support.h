// What the station tests share: the settings of a station and the
// supplicant writer run through the test tool.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/sandbox.h"
#include "tests/wireless/wifi_test_support.h"

namespace wifi_test {

// Interface ifname as a client of the network "uplink" (mode "sta", or mesh,
// wdssta, ...), 802.11n/ac as net_mode says, on channel freq of width.
inline Keys station(const std::string &ifname, const std::string &mode, const std::string &net_mode,
                    const std::string &freq, const std::string &width) {
    return {{ifname + "_mode", mode},       {ifname + "_net_mode", net_mode}, {ifname + "_channel", freq},
            {ifname + "_channelbw", width}, {ifname + "_ssid", "uplink"},     {"lan_ifname", "br0"}};
}

// write_supplicant_conf (ifname, adhoc) inside the sandbox; the file it left.
inline std::string write_station(const harness::Sandbox &sb, const std::string &ifname, int adhoc = 0) {
    harness::RunResult r = sb.run({TOOL, "supplicant_conf", ifname, std::to_string(adhoc)});
    EXPECT_EQ(r.status, 0) << r.err;
    return sb.read("/tmp/" + ifname + "_wpa_supplicant.conf").value_or("(no file)");
}

}  // namespace wifi_test
