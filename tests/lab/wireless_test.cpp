// The lab router's radios after its boot: both interfaces in the LAN bridge,
// their hostapd files written and accepted by Debian's hostapd.
#include <gtest/gtest.h>

#include <string>

#include "tests/lab/lab_fixture.h"
#include "tests/wireless/hostapd_oracle.h"

namespace {

class LabWireless : public lab_test::LabScenario {};

TEST_F(LabWireless, RadiosAreBridgedIntoTheLanWithParsedHostapdFiles) {
    ASSERT_LAB_UP();
    for (const char *radio : lab::RADIOS) {
        EXPECT_EQ(lab::bridge_of(sb(), radio), lab::LAN_BRIDGE) << radio;
        const std::string conf = std::string("/tmp/") + radio + "_hostap.conf";
        EXPECT_EQ(wifi_test::hostapd_verdict(sb(), conf), "") << conf;
        EXPECT_TRUE(sb().logged("exec: hostapd -B -P /var/run/" + std::string(radio) + "_hostapd.pid " + conf))
            << radio;
        EXPECT_TRUE(sb().exists(std::string("/tmp/") + radio + "_configured")) << radio;
    }
    const std::string wlan1 = sb().read("/tmp/wlan1_hostap.conf").value_or("");
    EXPECT_NE(wlan1.find("wpa_key_mgmt=WPA-PSK SAE"), std::string::npos) << wlan1;
    EXPECT_NE(lab().report().find("radios    wlan0 in br0 (/tmp/wlan0_hostap.conf), wlan1 in br0"),
              std::string::npos)
        << lab().report();
}

}  // namespace
