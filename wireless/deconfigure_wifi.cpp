// Row deconfigurewifi: the wireless daemons stopped and every radio's
// interfaces removed.
#include <cstdio>
#include <string>

#include "core/daemon_control.h"
#include "platform/utils/bridge.h"
#include "platform/utils/dirlist.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/led.h"
#include "platform/utils/netif.h"
#include "platform/utils/strings.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/radios.h"
#include "wireless/radio_common.h"
#include "wireless/radio_driver.h"
#include "wireless/wifi_drivers.h"
#include "wireless/wireless.h"
#include "wireless/wireless_log.h"

namespace {

// Links are numbered from 0 and virtual interfaces from 1, so the loops cover .wds0 to .wds9 and
// .1 to .9.
constexpr int LEGACY_WDS_LINKS = 10;
constexpr int LEGACY_VIFS = 9;

// Matches on the start of the name alone, so anything in /var/run beginning with "ath" goes,
// whatever wrote it.
void remove_driver_state_files() {
    for (const std::string &name : list_dir("/var/run"))
        if (name.starts_with("ath")) remove_file(("/var/run/" + name).c_str());
}

// Two numbers are in play: the configuration files are named after the radio number n, while the
// devices are deleted by PHY index, which get_ath9k_phy_idx looks up because the two may differ.
void deconfigure_single_ath9k(int n) {
    mac80211_log_start("deconfigure_single_ath9k");
    const int phy = get_ath9k_phy_idx(n);
    fprintf(stderr, "ath9k deconfigure_single: phy%d wlan%d\n", phy, n);
    remove_file(vl_sprintf("/tmp/wlan%d_hostap.conf", n).c_str());
    remove_file(vl_sprintf("/tmp/wlan%d_wpa_supplicant.conf", n).c_str());
    delete_ath9k_devices(vl_sprintf("phy%d", phy).c_str());
    mac80211_log_leave("deconfigure_single_ath9k");
}

// An interface that does not exist is skipped, so callers can try every possible name without
// checking first.
void take_out_of_br0(const std::string &ifname) {
    if (!ifexists(ifname.c_str())) return;
    br_del_interface("br0", ifname.c_str());
    ifconfig(ifname.c_str(), 0, nullptr, nullptr);
}

// Works from the outside in: WDS links and the radio leave br0, the virtual interfaces are reset,
// and only then are devices destroyed, the radio before its virtual interfaces.
void deconfigure_legacy(int n) {
    const std::string radio = radio_ifname(n);
    for (int k = 0; k < LEGACY_WDS_LINKS; ++k) take_out_of_br0(vl_sprintf("%s.wds%d", radio.c_str(), k));
    take_out_of_br0(radio);
    for (int k = 1; k <= LEGACY_VIFS; ++k) {
        const std::string vif = vl_sprintf("%s.%d", radio.c_str(), k);
        if (ifexists(vif.c_str())) ifconfig(vif.c_str(), 0, nullptr, nullptr);
    }
    if (ifexists(radio.c_str())) eval_va("wlanconfig", radio, "destroy");
    for (int k = 1; k <= LEGACY_VIFS; ++k) {
        const std::string vif = vl_sprintf("%s.%d", radio.c_str(), k);
        // Existence is tested again here, because the interface may have gone since the first
        // loop, for example along with its radio.
        if (ifexists(vif.c_str())) eval_va("wlanconfig", vif, "destroy");
    }
}

}  // namespace

// The daemons are stopped before their interfaces and files are taken away, so none is left
// working on a device that is being deleted. configure_wifi calls this before each setup, so it
// must also cope with radios that were never configured.
void deconfigure_wifi() {
    stop_process("wrt-radauth", "Radius daemon");
    stop_process("hostapd", "hostapd daemon");
    stop_process("wpa_supplicant", "wpa_supplicant daemon");
    remove_driver_state_files();
    const int count = getdevicecount();
    for (int n = 0; n < count; ++n) {
        if (radio_security_led(n)) led_control(radio_security_led(n), LED_OFF);
        if (radio_led(n)) led_control(radio_led(n), LED_OFF);
        if (is_mac80211(radio_ifname(n).c_str())) deconfigure_single_ath9k(n);
        else deconfigure_legacy(n);
        // Without this the radio would still be marked as configured after its interfaces are
        // gone.
        remove_file(vl_sprintf("/tmp/wlan%d_configured", n).c_str());
    }
    // Channel lists cached while the old interfaces existed must not be served to the next setup.
    invalidate_channelcache();
}

void start_deconfigurewifi() { deconfigure_wifi(); }
