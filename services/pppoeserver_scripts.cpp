// The scripts pppd runs as root when a PPPoE client's link goes up and down
// (arguments: interface, device, speed, local address, client address; the
// environment names the peer, the pppd process and the byte counts). The
// accounting goes to the addpppoeconnected, delpppoeconnected and
// addpppoetime commands, where names are data; the scripts hold only the
// program's own text and values as quoted variables.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "services/ppp_servers.h"
#include "services/pppoeserver.h"

namespace {

constexpr const char *FORWARD_RULES = "iptables -%c FORWARD -i \"$1\" -j ACCEPT\n"
                                      "iptables -%c FORWARD -o \"$1\" -j ACCEPT\n";

std::string forward_rules(char op) {
    std::string s = FORWARD_RULES;
    for (size_t at; (at = s.find("%c")) != std::string::npos;) s.replace(at, 2, 1, op);
    return s;
}

std::string input_rule(char op) { return std::string("iptables -") + op + " INPUT -i \"$1\" -j ACCEPT\n"; }

// The peer's new totals: its line of the database (fields separated by two
// tabs) plus this connection's counts, all read as data by awk (the name
// and counts from the environment, compared as a whole field).
constexpr const char *ADD_TOTALS =
    "TOTALS=$(cat /tmp/pppoe_peer.db 2>/dev/null | awk -F '\\t\\t' "
    "'$1 == ENVIRON[\"PEERNAME\"] { t = $2; s = $3; r = $4 } "
    "END { printf \"%.0f %.0f %.0f\\n\", t + ENVIRON[\"CONNECT_TIME\"], s + ENVIRON[\"BYTES_SENT\"], "
    "r + ENVIRON[\"BYTES_RCVD\"] }')\n"
    "addpppoetime \"$PEERNAME\" $TOTALS\n";

}  // namespace

void write_pppoeserver_scripts() {
    const bool filter = nvram_match("filter", "on"), ppp_wan = pppoeserver_wan_is_ppp(),
               radius = nvram_match("pppoeradius_enabled", "1");
    std::string up = "#!/bin/sh\n";
    if (filter) up += input_rule('I');
    if (ppp_wan) up += forward_rules('I');
    up += "addpppoeconnected \"$PPPD_PID\" \"$1\" \"$5\" \"$PEERNAME\"\n";
    if (radius) up += ppp_server_radius_limit_lines();

    std::string down = "#!/bin/sh\n"
                       "delpppoeconnected \"$PPPD_PID\" \"$PEERNAME\"\n";
    down += ADD_TOTALS;
    if (ppp_wan) down += forward_rules('D');
    if (filter) down += input_rule('D');
    if (radius) down += "tc qdisc del root dev \"$1\"\ntc qdisc del dev \"$1\" ingress\n";

    write_file_atomic(PPPOESERVER_IP_UP, up, 0700);
    write_file_atomic(PPPOESERVER_IP_DOWN, down, 0700);
}
