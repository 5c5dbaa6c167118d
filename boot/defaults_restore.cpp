// restore_defaults: every setting that has a factory default but no value
// gets it (after erasing everything in reset mode), then the boot-time
// settings of this build. defaults: the factory reset on request.
#include <cstdio>
#include <string>

#include "boot/board_codes.h"
#include "boot/boot.h"
#include "boot/build_info.h"
#include "boot/defaults.h"
#include "boot/factory_login.h"
#include "core/user_scripts.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/dirlist.h"
#include "platform/utils/ipv4.h"
#include "platform/wireless/radios.h"

namespace {

// Set before the factory defaults, which never overwrite them.
struct Setting {
    const char *key;
    const char *value;
};
constexpr Setting BOARD_OVERRIDES[] = {
    {"lan_ifname", "br0"},   {"lan_ifnames", "ixp0 wlan0 wlan1 wlan2 wlan3"},
    {"wan_ifname2", "ixp1"}, {"wan_ifname", "ixp1"},
    {"wan_default", "ixp1"}, {"wan_ifnames", "ixp1"},
};

constexpr const char *UNSET_AT_BOOT[] = {
    "shutdown", "cert_running", "probe_working", "probe_blacklist", "flash_active",
    "rc_opt_run", "ipv6_get_dns", "ipv6_get_domain", "ipv6_get_sip_name", "ipv6_get_sip_servers",
};
constexpr const char *ZEROED_AT_BOOT[] = {"service_running", "ntp_success", "wanup", "sysup", "ddns_once"};

// Accounts and provider provisioning of the previous owner.
constexpr const char *REMOVED_BY_RESET[] = {
    "ppp_username_1", "ppp_passwd_1", "ppp_idletime_1", "ppp_demand_1", "ppp_redialperiod_1",
    "ppp_service_1", "mpppoe_enable", "mpppoe_dname",
    "hsiab_mode", "hsiab_provider", "hsiab_device_id", "hsiab_device_password", "hsiab_admin_url",
    "hsiab_registered", "hsiab_configured", "hsiab_register_ops", "hsiab_session_ops",
    "hsiab_config_ops", "hsiab_manual_reg_ops", "hsiab_proxy_host", "hsiab_proxy_port",
    "hsiab_conf_time", "hsiab_stats_time", "hsiab_session_time", "hsiab_sync", "hsiab_config",
    "artemis_enable", "artemis_SVCGLOB", "artemis_HB_DB", "artemis_provisioned", "3gnetmodetoggle",
};

constexpr const char *STYLE_DIR = "/www/style";
constexpr const char *UNLISTED_STYLE = "pwc";
constexpr const char *FACTORY_LAN_ADDRESS = "192.168.1.1";

bool reset_requested() {
    bool reset = nvram_geti("sv_restore_defaults") != 0;
    if (nvram_match("product_name", "INSPECTION")) {
        nvram_unset("product_name");
        reset = true;
    }
    return reset || !nvram_exists("router_name");
}

// Radios the board has, as the wireless layer counts them.
int radio_count() {
    const int brand = getRouterBrand();
    if (board_codes::is_one_of(board_codes::TWO_RADIOS, brand)) return 2;
    return getdevicecount();
}

bool is_board_override(const std::string &key) {
    for (const Setting &s : BOARD_OVERRIDES)
        if (key == s.key) return true;
    return false;
}

// Keys of radios this board does not have.
bool is_missing_radio_key(const std::string &key, int radios) {
    if (radios <= 1 && key.starts_with("wl1_")) return true;
    return radios <= 2 && key.starts_with("wl2_");
}

void apply_board_overrides(bool reset) {
    for (const Setting &s : BOARD_OVERRIDES)
        if (reset || !nvram_exists(s.key)) nvram_set(s.key, s.value);
}

void apply_factory_defaults(bool reset, int radios) {
    for (const auto &[key, value] : load_defaults()) {
        if (!reset && nvram_exists(key.c_str())) continue;
        if (is_board_override(key)) continue;
        nvram_set(key.c_str(), value.c_str());
        if (is_missing_radio_key(key, radios)) nvram_unset(key.c_str());
    }
}

// A web login that is missing, empty or still the old plain default becomes
// the factory login (which also leaves no empty user name behind).
void apply_factory_login() {
    if (nvram_match("http_username", "") || nvram_match("http_username", "admin")) {
        nvram_set("http_username", FACTORY_HTTP_USERNAME_HASH);
        nvram_set("http_passwd", FACTORY_HTTP_PASSWD_HASH);
    }
}

// Older firmware kept only the last octet of the first DHCP address.
void complete_dhcp_start() {
    const std::string start = nvram_safe_get("dhcp_start");
    const char *lan = nvram_safe_get("lan_ipaddr");
    if (start.size() > 3 || !sv_valid_range(start, 0, 255) || !sv_valid_ipaddr(lan)) return;
    const std::string full = std::to_string(get_single_ip(lan, 0)) + "." + std::to_string(get_single_ip(lan, 1)) +
                             "." + std::to_string(get_single_ip(lan, 2)) + "." + start;
    nvram_set("dhcp_start", full.c_str());
}

// The web style must be one that is installed.
void check_router_style(bool reset) {
    std::vector<std::string> styles;
    for (std::string &name : list_dir(STYLE_DIR))
        if (name[0] != '.') styles.push_back(std::move(name));
    const std::string current = nvram_safe_get("router_style");
    for (const std::string &s : styles)
        if (s == current) return;
    for (const std::string &s : styles) {
        if (s == UNLISTED_STYLE) continue;
        nvram_set("router_style", s.c_str());
        if (!reset) nvram_async_commit();
        return;
    }
}

// Boards that start from the other boot loader have no port priorities.
bool check_now_boot() { return board_get("now_boot") == "1"; }

void forget_previous_owner() {
    for (const char *key : REMOVED_BY_RESET) nvram_safe_unset(key);
    nvram_async_commit();
}

}  // namespace

void start_restore_defaults() {
    const bool reset = reset_requested();
    if (reset) nvram_clear();
    const int radios = radio_count();
    run_user_scripts_all(".pf");

    apply_board_overrides(reset);
    apply_factory_defaults(reset, radios);
    apply_factory_login();
    if (reset) nvram_set("lan_ipaddr", FACTORY_LAN_ADDRESS);

    nvram_set("os_version", build_info::BUILD_NUMBER);
    nvram_set("os_date", build_info::BUILD_DATE);
    for (const char *key : UNSET_AT_BOOT) nvram_unset(key);
    for (const char *key : ZEROED_AT_BOOT) nvram_seti(key, 0);
    if (!nvram_exists("overclocking") && nvram_exists("clkfreq")) {
        const std::string clk = nvram_safe_get("clkfreq");
        nvram_set("overclocking", clk.substr(0, clk.find(',')).c_str());
    }

    complete_dhcp_start();
    if (check_now_boot()) nvram_seti("portprio_support", 0);
    check_router_style(reset);
    if (reset) forget_previous_owner();
}

void start_defaults() {
    fputs("restore nvram to defaults\n", stderr);
    nvram_clear();
    for (const auto &[key, value] : load_defaults()) nvram_set(key.c_str(), value.c_str());
    nvram_commit();
}
