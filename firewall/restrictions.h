// Access restrictions: host groups and service filters of rule N.
#pragma once

#include <string>
#include <vector>

#include "firewall/fw_context.h"

// grp_<n>: the addresses, host numbers and ranges of "filter_ip_grp<n>";
// ifs empty for all interfaces.
void emit_ip_group(const std::string &prefix, int n, const std::vector<std::string> &ifs, const std::string &target);
struct FilterService {
    std::string name, proto, port;
};

// advgrp_<n>: selected services (from the definitions), peer-to-peer
// protocols, web hosts and URLs.
void emit_service_filters(const FwContext &ctx, int n, const std::vector<FilterService> &services);
// The service definitions: the built-in ones, then the user's from
// `filter_services` and `filter_services_1`, in the text format
// "$NAME:LLL:name$PROT:LLL:proto$PORT:LLL:port" joined by "<&nbsp;>".
std::string get_filter_services();
std::vector<FilterService> parse_filter_services(const std::string &text);

// The built-in telemetry address lists.
struct TelemetryBlock {
    unsigned char a, b, c, d;
    int prefix;  // 32 for a single address
};
struct TelemetryList {
    const char *name;
    const TelemetryBlock *blocks;
    size_t count;
    bool single_addresses;  // written without a prefix length
    const char *dnsmasq_flag;  // set to 1 when selected, or null
};
const TelemetryList *find_telemetry_list(const std::string &name);
