// Settings generations 5 to 10. Each step runs once, when the generation
// recorded in `nvram_ver` is below it, and records its own number.
#include <string>
#include <utility>
#include <vector>

#include "boot/settings_generations.h"
#include "boot/settings_rewrites.h"
#include "platform/nvram/nvram.h"

namespace {

constexpr const char *BRIDGESIF_DEFAULTS[] = {nullptr, nullptr, nullptr, "0", "1", "100"};

// The list settings that name radio interfaces inside their entries.
constexpr FieldListShape RADIO_LISTS[] = {
    {"bridgesif", 6, 1, BRIDGESIF_DEFAULTS, '>', false},  // bridge, interface, priority, hairpin, stp, cost
    {"vlan_tags", 3, 0, nullptr, '>', false},             // interface, id, priority
    {"mdhcpd", 5, 0, nullptr, '>', false},
    {"olsrd_interfaces", 10, 0, nullptr, '>', false},
    {"static_route", 5, 4, nullptr, ':', true},  // address, mask, gateway, metric, interface
};
constexpr int SWITCH_PORTS = 7;  // "port0vlans" ... "port6vlans"

// Radio interfaces were "ath<n>"; they are "wlan<n>" now, in key names, in
// values and inside list entries.
void rename_radio_interfaces() {
    for (const auto &[key, value] : nvram_getall()) {
        const std::string new_key = wlan_key_name(key).value_or(key);
        const std::string new_value = wlan_words(value);
        if (new_key == key && new_value == value) continue;
        nvram_unset(key.c_str());
        nvram_set(new_key.c_str(), new_value.c_str());
    }
    for (const FieldListShape &list : RADIO_LISTS)
        nvram_set(list.key, rewrite_field_list(nvram_safe_get(list.key), list).c_str());
}

std::string port_key(int port) { return "port" + std::to_string(port) + "vlans"; }

void generation_5() {
    nvram_seti("block_multicast", 1);
    rename_radio_interfaces();
    nvram_async_commit();
}

void generation_6() {
    nvram_seti("portvlan_count", 16);
    for (int port = 0; port < SWITCH_PORTS; ++port) {
        const std::string key = port_key(port);
        if (nvram_exists(key.c_str()))
            nvram_set(key.c_str(), convert_port_codes(nvram_safe_get(key.c_str())).c_str());
    }
    nvram_set("portvlanlist", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
}

void generation_7() { nvram_set("wifi_display", "wlan0"); }

void generation_10() {
    for (int port = 0; port < SWITCH_PORTS; ++port) nvram_unset(port_key(port).c_str());
    nvram_seti("vlans", 0);
    nvram_commit();
}

struct Generation {
    int number;
    void (*migrate)();  // null: the generation changed nothing but its number
};
constexpr Generation GENERATIONS[] = {
    {5, generation_5}, {6, generation_6}, {7, generation_7}, {9, nullptr}, {10, generation_10},
};

}  // namespace

void migrate_settings_generations() {
    for (const Generation &g : GENERATIONS) {
        if (nvram_geti("nvram_ver") >= g.number) continue;
        nvram_seti("nvram_ver", g.number);
        if (g.migrate) g.migrate();
    }
}
