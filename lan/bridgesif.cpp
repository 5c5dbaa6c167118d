// Row bridgesif: ports assigned to bridges by `bridgesif`
// (bridge>interface>port priority>hairpin>port stp>path cost), and the
// script helpers getbridge and setportprio.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

// Walks the `bridgesif` list to attach ports to bridges and detach them again, and answers lookups
// on the same list. Entries are read afresh from the settings at each call, so nothing is cached
// between calls. The port values of an entry go through one function, shared by the normal start,
// the setportprio helper and the hotplug code for station interfaces.
constexpr size_t WORD_BUF = 256, FIELD_BUF = 128;

// Ties a field's index in the entry to the bridge call that takes its number; a further numeric
// field needs only another row in the table.
struct PortValue {
    int field;
    int (*apply)(const char *br, const char *port, int value);
};
constexpr PortValue PORT_VALUES[] = {
    {2, br_set_port_prio}, {3, br_set_port_hairpin}, {4, br_set_port_stp}, {5, br_set_path_cost}};

// Bridge and interface of an entry; nullopt ends a list walk.
struct Assignment {
    std::string bridge, port;
};
// Callers stop at nullopt, so entries that follow one with a missing or empty name are not
// reached.
std::optional<Assignment> assignment(const std::string &entry) {
    std::optional<std::string> br = getentrybyidx(entry, 0), port = getentrybyidx(entry, 1);
    if (!br || !port || br->empty() || port->empty())
        return std::nullopt;
    return Assignment{vl_cut(*br, FIELD_BUF), vl_cut(*port, FIELD_BUF)};
}

std::vector<std::string> bridgesif_entries() { return foreach_words(nvram_safe_get("bridgesif"), " ", WORD_BUF); }

bool tunnel_bridge(const std::string &br) { return br.starts_with("EOP"); }

}  // namespace

// For "br0>eth1>64>0>1>100" the port gets priority 64, hairpin 0, STP 1 and path cost 100. An
// absent or empty field leaves that property alone, and a bad number is logged without holding up
// the remaining fields.
void apply_bridgesif_port_values(const char *bridge, const char *port, const std::string &entry) {
    for (const PortValue &pv : PORT_VALUES) {
        std::optional<std::string> value = getentrybyidx(entry, pv.field);
        if (!value || value->empty())
            continue;
        if (sv_valid_range(*value, 0, 65535))
            pv.apply(bridge, port, atoi(value->c_str()));
        else
            vl_loginfo("bridgesif", "%s %s: value \"%s\" ignored", bridge, port, vl_cut(*value, 32).c_str());
    }
}

// The first entry with this port wins. An empty result means no bridge is assigned, and the
// bonding code then leaves the bond out of any bridge.
std::string find_bond_bridge(const char *ifname) {
    for (const std::string &entry : foreach_words(nvram_safe_get("bridgesif"), " ", WORD_BUF)) {
        std::optional<Assignment> a = assignment(entry);
        if (!a)
            break;
        if (a->port == ifname)
            return a->bridge;
    }
    return "";
}

void start_bridgesif() {
    br_set_stp_state("br0", getBridgeSTPType("br0") != "Off");
    for (const std::string &entry : bridgesif_entries()) {
        std::optional<Assignment> a = assignment(entry);
        if (!a)
            break;
        if (tunnel_bridge(a->bridge))
            continue;  // tunnel bridges are set up with their tunnels
        // Port values are set only once the port has joined, since they belong to its membership
        // in the bridge.
        if (br_add_interface(a->bridge.c_str(), a->port.c_str()) == 0)
            apply_bridgesif_port_values(a->bridge.c_str(), a->port.c_str(), entry);
    }
}

void stop_bridgesif() {
    for (const std::string &entry : bridgesif_entries()) {
        std::optional<Assignment> a = assignment(entry);
        if (!a)
            break;
        // An interface may have vanished since the start, so a missing one is passed over.
        if (ifexists(a->port.c_str()))
            br_del_interface(a->bridge.c_str(), a->port.c_str());
    }
}

int getbridge_main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "syntax: getbridge [ifname]\n");
        return -1;
    }
    printf("%s\n", getBridge(argv[1]).c_str());
    return 0;
}

int setportprio_main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "syntax: setportprio [bridge] [ifname]\n");
        return -1;
    }
    // The bridge comes from the command line, not from the entry, so the values can be applied to
    // a port sitting in another bridge than the configured one. Without a matching entry nothing
    // is set and the result is still 0.
    for (const std::string &entry : bridgesif_entries()) {
        std::optional<std::string> port = getentrybyidx(entry, 1);
        if (port && *port == argv[2])
            apply_bridgesif_port_values(argv[1], argv[2], entry);
    }
    return 0;
}
