// nvram: the settings clean-up at every boot. Run-time keys of the previous
// boot go, obsolete values get their current form, then the generation
// migrations run.
#include <string>

#include "boot/boot.h"
#include "boot/settings_generations.h"
#include "boot/settings_rewrites.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"

namespace {

constexpr const char *UNSET_AT_BOOT[] = {
    "wl0_hwaddr", "action_service", "sshd_keyready",
    "3gcontrol", "3gdata", "wan_3g_mode", "wan_3g_signal", "wan_3g_status", "wan_3g_imsi",
    "vdsl_state", "fromvdsl", "do_reboot", "lasthour",
};
// These keys stay present with an empty value, while the ones above are removed.
constexpr const char *EMPTIED_AT_BOOT[] = {
    "wan_get_dns", "openvpn_get_dns", "ddns_change", "wan_get_domain", "ping_ip", "ping_times",
    "filter_port",
};
constexpr const char *KEPT_QUEUE_DISCIPLINES[] = {"codel", "fq_codel", "pie"};
constexpr int UPNP_FORWARDS = 256;
constexpr int HW_TYPE_WITHOUT_OPO = 6;

// Replaces the value of key when it is one of the old words.
struct WordChange {
    const char *from;
    const char *to;
};
// N is deduced from the array, so a table needs no separate count. The first matching word ends
// the search, so a new value is not compared with later rows, and a value missing from the table
// stays as it is. With LZO_WORDS a stored 1 becomes adaptive.
template <size_t N>
void change_value(const char *key, const WordChange (&changes)[N]) {
    for (const WordChange &c : changes)
        if (nvram_match(key, c.from)) {
            nvram_set(key, c.to);
            return;
        }
}

void clear_run_time_keys() {
    for (const char *key : UNSET_AT_BOOT) nvram_unset(key);
    for (const char *key : EMPTIED_AT_BOOT) nvram_set(key, "");
    nvram_seti("filter_id", 1);
    for (int i = 0; i < 8; ++i) nvram_unset(("filter_services" + std::to_string(i)).c_str());
    for (int i = 1; i <= 20; ++i) nvram_unset(("tod" + std::to_string(i) + "_enabled").c_str());
}

// Forwards that the messenger client opened through UPnP do not survive a boot.
void clean_upnp() {
    // With either flag at 1 the single forwards are left alone here and only upnp_clear is set.
    if (nvram_matchi("restore_defaults", 1) || nvram_matchi("upnpcas", 1)) {
        nvram_seti("upnp_clear", 1);
    } else {
        for (int i = 0; i < UPNP_FORWARDS; ++i) {
            const std::string key = "forward_port" + std::to_string(i);
            // The text may stand anywhere in the entry. Removing one leaves a gap in the
            // numbering, so the loop goes through all 256 slots and does not stop at a missing
            // one.
            if (std::string(nvram_safe_get(key.c_str())).find("msmsgs") != std::string::npos)
                nvram_unset(key.c_str());
        }
    }
    nvram_set("upnp_wan_proto", "");
}

void update_old_values() {
    if (check_hw_type() == HW_TYPE_WITHOUT_OPO) {
        nvram_seti("opo", 0);
        nvram_seti("ag0", 0);
    }
    constexpr WordChange FULL_BANDWIDTH[] = {{"full", "FULL"}};
    for (int port = 1; port <= 4; ++port)
        change_value(("svqos_port" + std::to_string(port) + "bw").c_str(), FULL_BANDWIDTH);

    constexpr WordChange LZO_WORDS[] = {{"0", "no"}, {"1", "adaptive"}};
    change_value("openvpn_lzo", LZO_WORDS);
    change_value("openvpncl_lzo", LZO_WORDS);

    nvram_seti("auth_time", 0);
    nvram_set("dist_type", "std");
    if (nvram_match("hopseq", "") || nvram_match("hopdwell", "")) {
        nvram_seti("hopdwell", 1000);
        nvram_seti("hopseq", 0);
    }
}

void update_qos() {
    const std::string aqd = nvram_safe_get("svqos_aqd");
    bool kept = false;
    for (const char *q : KEPT_QUEUE_DISCIPLINES) kept = kept || aqd == q;
    // Any value outside the kept list, an empty one included, falls back to sfq.
    if (!kept) nvram_set("svqos_aqd", "sfq");

    // This runs at every boot, not once per generation. A list already in the current form comes
    // out unchanged, so repeating the rewrite does not alter it further.
    nvram_set("svqos_macs", rewrite_qos_list(nvram_safe_get("svqos_macs"), QOS_MAC_LIST).c_str());
    nvram_set("svqos_ips", rewrite_qos_list(nvram_safe_get("svqos_ips"), QOS_IP_LIST).c_str());
}

}  // namespace

void start_nvram() {
    clear_run_time_keys();
    clean_upnp();
    update_old_values();
    update_qos();
    // Only this last step is guarded by nvram_ver. The four before it repeat at each boot, so
    // whatever is added to them must tolerate values it has already converted.
    migrate_settings_generations();
}
