// Row bonding: bond interfaces with their slaves from `bondings`
// (bond>slave), the bonding module loaded once with the settings' parameters.
#include <optional>
#include <string>
#include <string_view>

#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace {

// Builds bonds from the settings in three stages: what an earlier run left is torn down, the
// driver is loaded at the first usable entry and slaves are attached, then bonds named in
// `bridgesif` join their bridges. The bridge lookup is find_bond_bridge, used both for joining and
// for leaving. Bonds are numbered from bond0, and MAX_BONDS caps both the setting and the
// teardown.
constexpr int MAX_BONDS = 10;

// The words the bonding driver knows; a setting holding anything else falls
// back to the default, so no setting can add module parameters.
constexpr std::string_view BOND_MODES[] = {"balance-rr", "active-backup", "balance-xor", "broadcast",
                                           "802.3ad", "balance-tlb", "balance-alb"};
constexpr std::string_view HASH_POLICIES[] = {"layer2", "layer2+3", "layer3+4", "encap2+3", "encap3+4",
                                              "vlan+srcmac"};

// The value must equal a whole word of the list: "802.3ad" passes, "802.3ad miimon=5" gives the
// fallback. The fallback itself is not checked, so callers must pass a word the driver knows.
template <size_t N>
std::string known_word(const char *key, const std::string_view (&words)[N], const char *fallback) {
    std::string value = nvram_default_get(key, fallback);
    for (std::string_view w : words)
        if (value == w)
            return value;
    vl_loginfo("bonding", "%s \"%s\" is not known, using %s", key, vl_cut(value, 32).c_str(), fallback);
    return fallback;
}

int bond_count() {
    std::string n = nvram_default_get("bonding_number", "1");
    // The check comes before stoi, which throws on text without a number; "0", "11" and "abc" all
    // end in 1.
    if (sv_valid_range(n, 1, MAX_BONDS))
        return std::stoi(n);
    vl_loginfo("bonding", "bonding_number \"%s\" is not 1 to %d, using 1", vl_cut(n, 32).c_str(), MAX_BONDS);
    return 1;
}

void load_bonding_module(int bonds) {
    // Module parameters are given at insertion, so a loaded driver has to go before new ones can
    // take effect.
    rmmod("qca-nss-vlan bonding");
    eval_va("insmod", "bonding", "miimon=1000", "downdelay=200", "updelay=200",
            "mode=" + known_word("bonding_type", BOND_MODES, "balance-rr"), "max_bonds=" + std::to_string(bonds),
            "xmit_hash_policy=" + known_word("bonding_policy", HASH_POLICIES, "layer2+3"));
    insmod("qca-nss-vlan");
}

std::string bond_name(int i) { return "bond" + std::to_string(i); }

}  // namespace

void start_bonding() {
    stop_bonding();
    int bonds = bond_count();
    bool first = true;
    for (const std::string &entry : foreach_words(nvram_safe_get("bondings"), " ", 256)) {
        std::optional<std::string> bond = getentrybyidx(entry, 0), slave = getentrybyidx(entry, 1);
        // An entry without both names ends the walk, whereas a badly formed name below costs only
        // that entry.
        if (!bond || !slave || bond->empty() || slave->empty())
            break;
        if (!valid_ifname(*bond) || !valid_ifname(*slave)) {
            vl_loginfo("bonding", "entry \"%s\" skipped: bad interface name", vl_cut(entry, 64).c_str());
            continue;
        }
        if (slave->starts_with("wlan") && nvram_match((*slave + "_mode").c_str(), "wdsap")) {
            eval_va("ifconfig", *slave, "down");
            eval_va("iwpriv", *slave, "wdssep", "0");
            eval_va("ifconfig", *slave, "up");
        }
        // Loading waits for a usable entry and happens once; a second load would remove the bonds
        // already filled by earlier entries.
        if (first)
            load_bonding_module(bonds);
        first = false;
        eval_va("ifconfig", *bond, "0.0.0.0", "up");
        eval_va("ifenslave", *bond, *slave);
    }
    // Goes by number, not by entry, so a bond with several slaves is added once; a count of 3
    // visits bond0, bond1 and bond2.
    for (int i = 0; i < bonds; ++i) {
        std::string bond = bond_name(i), bridge = find_bond_bridge(bond.c_str());
        if (!bridge.empty())
            br_add_interface(bridge.c_str(), bond.c_str());
    }
}

void stop_bonding() {
    // Tries all ten possible names instead of the configured count, which may have been lowered
    // since the bonds were made.
    for (int i = 0; i < MAX_BONDS; ++i) {
        std::string bond = bond_name(i);
        if (!ifexists(bond.c_str()))
            continue;
        std::string bridge = find_bond_bridge(bond.c_str());
        if (!bridge.empty())
            br_del_interface(bridge.c_str(), bond.c_str());
        eval_va("ifconfig", bond, "down");
    }
    rmmod("bonding");
}
