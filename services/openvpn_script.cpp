#include "services/openvpn_script.h"

#include <cerrno>
#include <cstring>

#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/shell_words.h"
#include "services/openvpn_common.h"

namespace {

// What the scripts take from OpenVPN is checked by these functions first:
// an interface name, a dotted IPv4 address (as inet_pton reads one: four
// decimal numbers up to 255, no leading zeros). publish replaces a file in
// /tmp by one made in the daemon's own folder; own tells a file in /tmp that
// root left there from one anybody else made under that name.
constexpr const char *PREAMBLE = R"(is_ifname() {
	case $1 in '' | *[!A-Za-z0-9._-]*) return 1 ;; esac
	[ ${#1} -le 15 ]
}
is_ipv4() {
	case $1 in '' | *[!0-9.]* | .* | *. | *..*) return 1 ;; esac
	old_ifs=$IFS
	IFS=.
	set -- $1
	IFS=$old_ifs
	[ $# -eq 4 ] || return 1
	for octet; do
		case $octet in ????* | 0?*) return 1 ;; esac
		[ "$octet" -le 255 ] || return 1
	done
}
publish() {
	chmod "$3" "$1" && mv -fT "$1" "$2"
}
own() {
	[ -f "$1" ] && [ ! -L "$1" ] && [ -O "$1" ]
}
if ! is_ifname "$dev"; then
	logger -t openvpn "$0: the device OpenVPN named is no interface name, nothing done"
	exit 1
fi
vpn_local=
if is_ipv4 "$ifconfig_local"; then
	vpn_local=$ifconfig_local
	! is_ipv4 "$ifconfig_netmask" || vpn_local=$vpn_local/$ifconfig_netmask
fi
vpn_gateway=
! is_ipv4 "$route_vpn_gateway" || vpn_gateway=$route_vpn_gateway
umask 077
)";

bool is_variable(std::string_view word) {
    return word == DEV || word == VPN_LOCAL || word == VPN_GATEWAY || word == DNS_TARGET;
}

// text between single quotes, whatever it holds.
std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

OvpnScript &OvpnScript::line(std::string_view fixed) {
    text.append(fixed);
    text += '\n';
    return *this;
}

OvpnScript &OvpnScript::run(const ScriptCommand &c) {
    std::string out;
    for (const std::string &word : c.words) {
        if (!out.empty()) out += ' ';
        out += is_variable(word) ? "\"" + word + "\"" : sh_quote(word);
    }
    return line(out + c.tail);
}

OvpnScript &OvpnScript::print(const ScriptCommand &c) {
    // The rule script's line is literal text in single quotes, with the
    // checked variables spliced in between.
    std::string out = "printf '%s\\n' ", literal;
    for (size_t i = 0; i < c.words.size(); ++i) {
        if (i) literal += ' ';
        if (is_variable(c.words[i])) {
            if (!literal.empty()) out += single_quoted(literal);
            literal.clear();
            out += "\"" + c.words[i] + "\"";
        } else {
            literal += sh_quote(c.words[i]);
        }
    }
    literal += c.tail;
    if (!literal.empty()) out += single_quoted(literal);
    return line(out);
}

OvpnScript &OvpnScript::print_text(std::string_view fixed) { return line("printf '%s\\n' " + single_quoted(fixed)); }

OvpnScript ovpn_script(const char *what) {
    OvpnScript s;
    s.line("#!/bin/sh");
    s.line(std::string("# ") + what + ". Written by the service manager at the start of the daemon.");
    s.text += PREAMBLE;
    return s;
}

void publish_rule_script(OvpnScript &script, const char *draft, const char *path) {
    script.line(std::string("publish ") + draft + " " + path + " 0700 && " + path);
}

bool write_ovpn_script(const std::string &path, const OvpnScript &script) {
    if (write_file_atomic(path.c_str(), script.text, 0700) == 0) return true;
    vl_loginfo(OPENVPN_FACILITY, "cannot write %s: %s", path.c_str(), strerror(errno ? errno : EIO));
    return false;
}
