// The scripts pppd runs as root when a PPTP client's link goes up and down
// (arguments: interface, device, speed, local address, client address,
// ipparam; the environment names the peer, the pppd process and the byte
// counts). The accounting goes to `service pptpd main`, where the peer's
// name is data; the scripts hold only the program's own text, values as
// quoted variables, and the user's own script text.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/ppp_servers.h"
#include "services/pptpd.h"

namespace {

// UDP from source port 9 (wake-on-LAN) arriving through the tunnel goes to
// the LAN's broadcast address. "" when the LAN address or mask is not valid.
std::string broadcast_dnat(char op) {
    std::string bcast = vl_cut(nvram_safe_get("lan_ipaddr"), 32);
    if (!get_broadcast(bcast, nvram_safe_get("lan_netmask"))) {
        vl_loginfo(PPTPD_LOG, "lan_ipaddr or lan_netmask is not valid: no broadcast forward for clients");
        return "";
    }
    return vl_sprintf("iptables -t nat -%c PREROUTING -i \"$1\" -p udp -m udp --sport 9 -j DNAT --to-destination %s\n",
                      op, bcast.c_str());
}

// The user's own commands, followed by a line feed.
std::string user_script() { return std::string(nvram_safe_get("pptpd_ipdown_script")) + "\n"; }

std::string ip_up(bool radius) {
    std::string s = "#!/bin/sh\n"
                    "startservice set_routes -f\n"
                    "service pptpd main connected \"$PPPD_PID\" \"$1\" \"$5\" \"$6\" \"$PEERNAME\"\n"
                    "iptables -I INPUT -i \"$1\" -j ACCEPT\n"
                    "iptables -I FORWARD -i \"$1\" -j ACCEPT\n";
    s += broadcast_dnat('I') + user_script();
    if (radius) s += ppp_server_radius_limit_lines();
    return s;
}

std::string ip_down(bool radius) {
    std::string s = "#!/bin/sh\n"
                    "service pptpd main disconnected \"$PPPD_PID\" \"$PEERNAME\" \"$CONNECT_TIME\" \"$BYTES_SENT\" "
                    "\"$BYTES_RCVD\"\n"
                    "iptables -D INPUT -i \"$1\" -j ACCEPT\n"
                    "iptables -D FORWARD -i \"$1\" -j ACCEPT\n";
    s += broadcast_dnat('D') + user_script();
    // "dev" before the kind: tc reads what follows "ingress" as that
    // discipline's own options.
    if (radius) s += "tc qdisc del root dev \"$1\"\ntc qdisc del dev \"$1\" ingress\n";
    return s;
}

}  // namespace

void write_pptpd_scripts() {
    bool radius = nvram_matchi("pptpd_radius", 1);
    write_file_atomic(PPTPD_IP_UP, ip_up(radius), 0744);
    write_file_atomic(PPTPD_IP_DOWN, ip_down(radius), 0744);
}
