// The scripts the hotspot daemon runs as root when its tunnel interface comes
// up and goes down (environment: DEV the tunnel, NET and MASK the hotspot
// network). They open the firewall for the hotspot's clients and give them
// source NAT. The daemon's values are used as quoted variables; the settings'
// interface names are checked and quoted when the script is written, and a
// name that is none leaves its lines out (a "../" must never become a path).
#include <optional>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/log_targets.h"
#include "platform/utils/netnames.h"
#include "platform/utils/shell_words.h"
#include "platform/utils/wanface.h"
#include "services/chilli.h"

namespace {

constexpr const char *TUNNEL_CHAINS[] = {"INPUT -i", "FORWARD -i", "FORWARD -o"};

std::string accept_lines(char op, const std::string &accept) {
    std::string s;
    for (const char *chain : TUNNEL_CHAINS) s += std::string("iptables -") + op + " " + chain + " \"$DEV\" -j " + accept + "\n";
    return s;
}

// The hotspot interface of the mode in force when the scripts are written:
// the plain mode's alone, or the provider's when it has switched the plain
// mode on. None when neither applies or the name is no interface name.
std::optional<std::string> hotspot_ifname() {
    if (!nvram_matchi("chilli_enable", 1)) return std::nullopt;
    return chilli_script_ifname(nvram_matchi("hotss_enable", 1) ? "hotss_interface" : "chilli_interface");
}

// The router drops what arrives on the hotspot interface from outside the
// hotspot network (not on the LAN bridge, which carries the LAN too).
std::string drop_line(char op, const std::optional<std::string> &ifname, const std::string &drop) {
    if (!ifname || *ifname == "br0") return "";
    return std::string("iptables -t filter -") + op + " INPUT -i " + sh_quote(*ifname) + " ! -s \"$NET/$MASK\" -j " +
           drop + "\n";
}

// Source NAT of the hotspot network: MASQUERADE without a WAN, else SNAT to
// the WAN address known now. A WAN face or address that is none leaves the
// rule out.
// The rule's text after "iptables -t nat -X POSTROUTING ".
std::optional<std::string> nat_rule() {
    if (nvram_match("wan_proto", "disabled")) return "-s \"$NET/$MASK\" -j MASQUERADE";
    const std::string face = safe_get_wan_face(), addr = get_wan_ipaddr();
    if (!valid_ifname(face) || !sv_valid_ipaddr(addr)) {
        vl_loginfo(CHILLI_LOG, "the WAN has no interface name or address; no source NAT in the scripts");
        return std::nullopt;
    }
    return "-o " + sh_quote(face) + " -s \"$NET/$MASK\" -j SNAT --to-source=" + addr;
}
std::string nat_line(char op, const std::optional<std::string> &nat) {
    return nat ? std::string("iptables -t nat -") + op + " POSTROUTING " + *nat + "\n" : "";
}

int write_script(const char *path, const std::string &text) {
    return write_file_or_log(CHILLI_LOG, "hotspot script not written", path, text, 0700);
}

// A connect script on persistent storage the user fills in: made empty when
// missing, never overwritten.
bool keep_or_make(const char *path) {
    if (f_exists(path)) return true;
    return write_file_or_log(CHILLI_LOG, "hotspot connect script not made", path, "#!/bin/sh\n", 0700) == 0;
}

}  // namespace

bool write_chilli_scripts() {
    const LogTargets targets = log_targets();
    const std::optional<std::string> ifname = hotspot_ifname();
    const std::optional<std::string> nat = nat_rule();

    std::string up = "#!/bin/sh\n" + accept_lines('D', targets.accept) + accept_lines('I', targets.accept);
    up += drop_line('D', ifname, targets.drop) + drop_line('I', ifname, targets.drop);
    up += nat_line('D', nat) + nat_line('I', nat);
    if (ifname) up += "echo 1 > /proc/sys/net/ipv4/conf/" + sh_quote(*ifname) + "/rp_filter\n";

    std::string down = "#!/bin/sh\n" + accept_lines('D', targets.accept) + drop_line('D', ifname, targets.drop) +
                       nat_line('D', nat);
    return write_script(CHILLI_IP_UP, up) == 0 && write_script(CHILLI_IP_DOWN, down) == 0;
}

void write_chilli_con_scripts() {
    if (mkdir_p(CHILLI_CON_DIR, 0700) != 0) {
        log_file_failure(CHILLI_LOG, "hotspot connect scripts not made", "create", CHILLI_CON_DIR);
        return;
    }
    if (!keep_or_make(CHILLI_CON_UP) || !keep_or_make(CHILLI_CON_DOWN)) return;
    set_file_mode(CHILLI_CON_UP, 0700);
    set_file_mode(CHILLI_CON_DOWN, 0700);
}
