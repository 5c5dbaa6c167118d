// Row mesh_params: the mesh parameters of every mesh point, once its radio
// has had time to join.
#include <unistd.h>

#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "wireless/radio_common.h"
#include "wireless/radio_setup.h"
#include "wireless/wireless.h"
#include "wireless/wireless_log.h"

namespace {

struct MeshParam {
    const char *name;  // iw's name, also the key "<if>_<name>"
    // Used when the key is absent. It is text because it goes to iw as it stands, and not every
    // value is a number ("active").
    const char *def;
};
// In the order they are set. (mesh_sync_offset_max_neighor is spelled as iw
// spells it.)
constexpr MeshParam MESH_PARAMS[] = {
    {"mesh_fwding", "1"},
    {"mesh_retry_timeout", "100"},
    {"mesh_confirm_timeout", "100"},
    {"mesh_holding_timeout", "100"},
    {"mesh_max_peer_links", "3"},
    {"mesh_max_retries", "3"},
    {"mesh_ttl", "5"},
    {"mesh_element_ttl", "3"},
    {"mesh_auto_open_plinks", "1"},
    {"mesh_hwmp_max_preq_retries", "2"},
    {"mesh_path_refresh_time", "1000"},
    {"mesh_min_discovery_timeout", "100"},
    {"mesh_hwmp_active_path_timeout", "5000"},
    {"mesh_hwmp_preq_min_interval", "10"},
    {"mesh_hwmp_net_diameter_traversal_time", "50"},
    {"mesh_hwmp_rootmode", "0"},
    {"mesh_hwmp_rann_interval", "5000"},
    {"mesh_gate_announcements", "0"},
    {"mesh_sync_offset_max_neighor", "10"},
    {"mesh_rssi_threshold", "-80"},
    {"mesh_hwmp_active_path_to_root_timeout", "6000"},
    {"mesh_hwmp_confirmation_interval", "5000"},
    {"mesh_power_mode", "active"},
    {"mesh_awake_window", "10"},
    {"mesh_plink_timeout", "0"},
    {"mesh_nolearn", "0"},
    {"mesh_connected_to_gate", "0"},
    {"mesh_connected_to_as", "0"},
};
// The key's buffer: 63 characters of "<if>_<name>" are kept.
constexpr size_t MESH_KEY_BUF = 64;
// A mesh point's peers settle before its parameters are set.
constexpr unsigned MESH_SETTLE_SECONDS = 3;

bool disabled(const char *ifname, const char *what) { return nvram_nmatch("disabled", "%s_%s", ifname, what); }

}  // namespace

void set_mesh_param(const char *ifname, const char *name, const char *def) {
    // Only the key is cut; iw still gets the full name. The longest names in the table have 37
    // characters, so with a 15-character interface name the key has 53 and is not shortened.
    const std::string key = vl_cut(vl_sprintf("%s_%s", ifname, name), MESH_KEY_BUF);
    eval_va("iw", "dev", ifname, "set", "mesh_param", name, nvram_default_get(key.c_str(), def));
}

void set_mesh_params(const char *ifname) {
    mac80211_log_start("set_mesh_params");
    // Each parameter is an iw command of its own, so the table's order is the order in which the
    // kernel sees them.
    for (const MeshParam &p : MESH_PARAMS) set_mesh_param(ifname, p.name, p.def);
    mac80211_log_leave("set_mesh_params");
}

int mesh_params_main(int, char **) {
    mac80211_log_start("mesh_params_main");
    const int count = getdevicecount();
    for (int n = 0; n < count; ++n) {
        const std::string radio = radio_ifname(n);
        // A disabled radio is passed over together with its virtual interfaces, and costs no
        // waiting time.
        if (disabled(radio.c_str(), "net_mode") || disabled(radio.c_str(), "mode")) continue;
        // The wait comes once for each radio that is not disabled, whether or not it has a mesh
        // point: three such radios take 9 seconds in all.
        sleep(MESH_SETTLE_SECONDS);
        if (nvram_nmatch("mesh", "%s_mode", radio.c_str())) set_mesh_params(radio.c_str());
        // The virtual interfaces are looked at whatever the radio's own mode is, since an access
        // point radio may carry a mesh point beside it. Only their mode is tested here, not their
        // `<vif>_net_mode`.
        for (const std::string &vif : interface_vifs(radio.c_str())) {
            if (!usable_ifname(vif, "virtual interface")) continue;
            if (nvram_nmatch("mesh", "%s_mode", vif.c_str())) set_mesh_params(vif.c_str());
        }
    }
    mac80211_log_leave("mesh_params_main");
    return 0;
}
