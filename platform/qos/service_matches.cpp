/*
 * Builds the match words for one service's traffic. Port rules come first, then the protocol text
 * decides whether layer-7 and peer-to-peer rules follow, together with the modules they name. A
 * telemetry service ends the build after its port rules.
 */
#include "platform/qos/service_matches.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr const char *TELEMETRY_SERVICES[] = {"windows-telemetry", "ubnt-telemetry", "ad-telemetry"};

struct P2pName {
    const char *name;
    const char *option;
};
constexpr P2pName P2P_NAMES[] = {
    {"applejuice", "apple"}, {"ares", "ares"},     {"bearshare", "gnu"}, {"bittorrent", "bit"},
    {"directconnect", "dc"}, {"edonkey", "edk"},   {"gnutella", "gnu"},  {"kazaa", "kazaa"},
    {"mute", "mute"},        {"soulseek", "soul"}, {"waste", "waste"},   {"winmx", "winmx"},
    {"xdcc", "xdcc"},
};

void port_rules(ServiceMatches &m, const char *proto, const std::string &port) {
    // Two rules, because a single one with both options would match only packets whose source and
    // destination ports both fit.
    for (const char *dir : {"--dport", "--sport"}) m.rules.push_back({"-p", proto, "-m", proto, dir, port});
}

}  // namespace

bool qos_telemetry_service(const std::string &name) {
    for (const char *t : TELEMETRY_SERVICES)
        if (name == t)
            return true;
    return false;
}

// Several names may share an option: "bearshare" and "gnutella" both give "gnu".
std::string qos_p2p_option(const std::string &name) {
    for (const P2pName &p : P2P_NAMES)
        if (strcasecmp(name.c_str(), p.name) == 0)
            return p.option;
    return "";
}

ServiceMatches qos_service_matches(const QosService &svc) {
    ServiceMatches m;
    if (qos_proto_udp(svc.proto))
        port_rules(m, "udp", svc.port);
    if (qos_proto_tcp(svc.proto))
        port_rules(m, "tcp", svc.port);
    if (qos_telemetry_service(svc.name))
        return m;
    // The protocol text is searched, not compared, so these tests do not exclude each other: one
    // service can get port rules and layer-7 rules together.
    if (svc.proto.find("l7") != std::string::npos) {
        m.modules += "ipt_layer7 xt_layer7 ";
        m.rules.push_back({"-m", "layer7", "--l7proto", svc.name});
    }
    if (svc.proto.find("p2p") != std::string::npos) {
        std::string option = qos_p2p_option(svc.name);
        // A name without an option adds neither a rule nor a module.
        if (!option.empty()) {
            m.modules += "ipt_ipp2p xt_ipp2p ";
            m.rules.push_back({"-p", "tcp", "-m", "ipp2p", "--" + option});
            if (option == "bit") {
                m.rules.push_back({"-m", "length", "--length", "0:550", "-m", "layer7", "--l7proto", "bt"});
                m.rules.push_back({"-m", "layer7", "--l7proto", "bt2"});
            }
        }
    }
    return m;
}

bool qos_needs_extension(const std::vector<std::string> &rule) {
    // Whole words are compared, so "layer7" after "-m" counts while "--l7proto" does not.
    for (const std::string &w : rule)
        if (w == "layer7" || w == "ipp2p")
            return true;
    return false;
}
