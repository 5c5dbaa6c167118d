// Row configurewifi: the wireless configuration driver, from loaded drivers
// to every radio configured, its daemons running and its interfaces bridged
// or addressed. The order of the steps is fixed.
#include <csignal>
#include <string>

#include "platform/board/hwaddr.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/led.h"
#include "platform/utils/mac.h"
#include "platform/utils/process.h"
#include "platform/utils/strings.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/radios.h"
#include "platform/wireless/regulatory.h"
#include "wireless/radio_common.h"
#include "wireless/radio_driver.h"
#include "wireless/radio_sequences.h"
#include "wireless/wireless.h"

namespace {

// Written by set_nss_redirect on every run: "1" when `sfe` is 3 or 5, otherwise "0", so a changed
// mode also switches redirection off again.
constexpr const char *NSS_REDIRECT = "/proc/sys/dev/nss/general/redirect";
// The ath11k PHYs whose extended receive statistics are switched on.
constexpr int EXT_RX_STATS_PHYS = 3;

// An empty file that shows radio n has been through configure_radio. deconfigure_wifi builds the
// same path itself, so a changed name has to change there too.
std::string marker(int n) { return vl_sprintf("/tmp/wlan%d_configured", n); }

// The network processor takes over forwarding only for fast-path modes 3 and 5.
void set_nss_redirect() {
    const bool nss = nvram_match("sfe", "3") || nvram_match("sfe", "5");
    writeproc(NSS_REDIRECT, nss ? "1" : "0");
}

// One mac80211 radio is enough, since the regulatory domain set through iw is shared by the whole
// system and not kept for each radio.
bool any_mac80211_radio(int count) {
    for (int n = 0; n < count; ++n)
        if (is_mac80211(radio_ifname(n).c_str())) return true;
    return false;
}

// Goes through the world domain "00" before the country is set. When getIsoName gives no code for
// the stored name, "DE" is used, so iw is still handed a country.
void set_regulatory_domain() {
    eval_va("iw", "reg", "set", "00");
    const char *code = getIsoName(nvram_default_get("wlan0_regdomain", "UNITED_STATES"));
    eval_va("iw", "reg", "set", code ? code : "DE");
}

void adjust_every_radio(int count) {
    for (int n = 0; n < count; ++n) adjust_regulatory(n);
}

// The marker is removed first and written back last, so it is absent while the radio is being set
// up. maxvaps is handed by reference from radio to radio and matters to legacy radios only; radio
// 0 starts it again from zero.
void configure_radio(int n, int &maxvaps) {
    remove_file(marker(n).c_str());
    if (n == 0) maxvaps = 0;
    if (radio_security_led(n)) led_control(radio_security_led(n), LED_OFF);
    if (is_mac80211(radio_ifname(n).c_str())) configure_mac80211_radio(n);
    else configure_legacy_radio(n, maxvaps);
    write_file_atomic(marker(n).c_str(), "");
}

// Every radio's transmit power, in mBm, on its PHY.
void set_transmit_power(int count) {
    for (int n = 0; n < count; ++n) {
        const int dbm = nvram_default_geti(vl_sprintf("wlan%d_txpwrdbm", n).c_str(), 16);
        // iw takes mBm, a hundredth of a dBm: the default of 16 dBm is passed as 1600.
        eval_va("iw", "phy", radio_phy(n), "set", "txpower", "fixed", std::to_string(dbm * 100));
    }
}

void store_radio_hwaddr() {
    const std::string mac = get_hwaddr("wlan0");
    if (!mac.empty()) nvram_set("wl0_hwaddr", mac.c_str());
}

void enable_ext_rx_stats() {
    for (int phy = 0; phy < EXT_RX_STATS_PHYS; ++phy)
        write_phy_debug_file("phy" + std::to_string(phy), "ath11k/ext_rx_stats", "1");
}

}  // namespace

// Drivers are started before the radios are counted, and the old daemons and interfaces are gone
// before new ones are made. The regulatory steps run both before and after the radios are
// configured. Bridges, WDS links and addresses come last because they need the interfaces to
// exist.
void configure_wifi() {
    start_wifi_drivers();
    set_nss_redirect();
    invalidate_channelcache();
    deconfigure_wifi();
    const int count = getdevicecount();
    const bool regulatory = any_mac80211_radio(count);
    if (regulatory) set_regulatory_domain();
    adjust_every_radio(count);
    int maxvaps = 0;
    // Runs from the highest radio down, so radio 0 is configured last; configure_radio's reset of
    // maxvaps at 0 relies on knowing this order.
    for (int n = count - 1; n >= 0; --n) configure_radio(n, maxvaps);
    if (regulatory) set_regulatory_domain();
    adjust_every_radio(count);
    set_transmit_power(count);
    invalidate_channelcache();
    killall("roaming_daemon", SIGKILL);
    setup_second_bridges(count);
    setup_wds_links(count);
    store_radio_hwaddr();
    assign_lan_hwaddr(nvram_safe_get("lan_ifname"));
    eval_va("startservice", "resetleds", "-f");
    enable_ext_rx_stats();
}

void start_configurewifi() { configure_wifi(); }
