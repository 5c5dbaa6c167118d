// What identifies the traffic of one service in a mangle rule: the match
// words, shared by the classification's service chain and the per-client
// service filters, so both read a service alike.
#pragma once

#include <string>
#include <vector>

#include "platform/qos/qos_records.h"

struct ServiceMatches {
    // One rule each, in order: the UDP ports (destination, then source),
    // the TCP ports, the layer-7 protocol, the peer-to-peer protocol.
    std::vector<std::vector<std::string>> rules;
    // Modules the rules need, blank-separated, in the order to load them.
    std::string modules;
};

// Services whose names the firewall blocks by address lists: only their port
// rules classify them.
bool qos_telemetry_service(const std::string &name);
// The peer-to-peer option ("bit", "edk", ...) of a service name, compared
// without regard to case; "" when the name is not one of them.
std::string qos_p2p_option(const std::string &name);

ServiceMatches qos_service_matches(const QosService &svc);
// True for a rule that needs one of the firmware's own extensions (layer-7,
// peer-to-peer): such a rule may be refused on a stock system.
bool qos_needs_extension(const std::vector<std::string> &rule);
