// The shell scripts OpenVPN runs (route-up, route-down) and the rule scripts
// they leave in /tmp for every firewall build to run again.
//
// Every value from the settings is checked when the script is written and
// stands in it as a quoted word. The values OpenVPN hands over when it runs
// the script (device, tunnel addresses, pushed options) are checked by the
// script's first lines and used only as the variables below, so that a rule
// script holds nothing but words: nothing is left for the shell to expand
// when a firewall build runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Variables the preamble sets from OpenVPN's environment once they check out.
inline constexpr const char *DEV = "$dev";                  // the tunnel device (exits when no interface name)
inline constexpr const char *VPN_LOCAL = "$vpn_local";      // the tunnel's own address[/netmask], or empty
inline constexpr const char *VPN_GATEWAY = "$vpn_gateway";  // the server's tunnel address, or empty
// Set by the client's route-up: the DNS server split DNS sends the listed hosts to.
inline constexpr const char *DNS_TARGET = "$dns_target";

// One command: its words (literal words quoted as the shell needs, the
// variables above kept as variables) and a fixed tail of redirections.
struct ScriptCommand {
    std::vector<std::string> words;
    const char *tail = "";
};

struct OvpnScript {
    std::string text;

    // Fixed shell text of the program's own.
    OvpnScript &line(std::string_view fixed);
    // The command line that runs c.
    OvpnScript &run(const ScriptCommand &c);
    // The command line that prints c as one line of a rule script.
    OvpnScript &print(const ScriptCommand &c);
    // The command line that prints fixed text (no variable in it) as a line.
    OvpnScript &print_text(std::string_view fixed);
};

// "#!/bin/sh", a comment saying what the script is, the check functions and
// the checks that set the variables above, and a umask for the files it makes.
OvpnScript ovpn_script(const char *what);

// The rule script being built in the daemon's own folder (root's only) by the
// route-up script, and how it replaces the one in /tmp: by a rename, so that
// nothing another user left under that name is written through or kept.
// Afterwards route-up runs it.
void publish_rule_script(OvpnScript &script, const char *draft, const char *path);

// Writes a script whole with mode 0700; false when it cannot be written (logged).
bool write_ovpn_script(const std::string &path, const OvpnScript &script);
