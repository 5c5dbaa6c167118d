// start_dhcpc: udhcpc on a WAN interface with the options built from the
// settings, its events going to the event-script link.
#include <string>
#include <string_view>
#include <vector>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/symlink.h"
#include "platform/utils/wan_types.h"
#include "wan/wan.h"
#include "wan/vlan_priority.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr size_t HOSTNAME_OPT_BUF = 128;
// Emptied by start_dhcpc so that values of the previous lease are not taken for those of the new
// client.
constexpr const char *STATE_CLEARED_AT_START[] = {"wan_get_dns", "wan_gateway", "wan_ipaddr", "wan_netmask",
                                                  "wan_get_domain"};

// Accepts hexadecimal digits only: "01AB" passes, while "0x01" and "01:AB" do not. Empty text is
// refused too.
bool hex_text(std::string_view s) {
    if (s.empty())
        return false;
    // isxdigit is undefined for negative values, so a plain char has to be cast first.
    for (char c : s)
        if (!isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "-x 0xNN:HEX" for a setting that holds the option's bytes in hexadecimal.
void add_hex_option(std::vector<std::string> &argv, const char *code, const char *key) {
    const char *value = nvram_safe_get(key);
    // An empty setting means the option is not wanted and is skipped without a log line; a
    // malformed one is logged and dropped whole.
    if (!*value)
        return;
    if (!hex_text(value)) {
        vl_loginfo("udhcpc", "%s is no hexadecimal text, option %s not sent", key, code);
        return;
    }
    // With code "0x3d" and the value "01AABB" this adds "-x" and "0x3d:01AABB".
    argv.insert(argv.end(), {"-x", std::string(code) + ":" + value});
}

// A text option sent as it is; one line only.
void add_text_option(std::vector<std::string> &argv, const char *flag, const char *key) {
    const char *value = nvram_safe_get(key);
    if (!*value)
        return;
    if (has_line_break(value)) {
        vl_loginfo("udhcpc", "%s holds a line break, not sent", key);
        return;
    }
    argv.insert(argv.end(), {flag, value});
}

// Writes each byte as two hexadecimal digits, so "ab" becomes "0x4d:6162". The loop variable is
// unsigned so that a byte such as 0xE9 gives "E9" and is not sign-extended to more digits.
std::string user_class_option(std::string_view text) {
    std::string hex = "0x4d:";
    for (unsigned char c : text) hex += vl_sprintf("%02X", c);
    return hex;
}

// For DHCP_AUTH client_argv has already added the vendor class, so adding it here as well would
// send "-V" twice.
void add_main_client_options(std::vector<std::string> &argv, bool auth) {
    if (!auth)
        add_text_option(argv, "-V", "dhcpc_vendorclass");
    // A bad address or host name only costs its own option; the client still starts without it.
    const char *request = nvram_safe_get("dhcpc_requestip");
    if (*request && sv_valid_ipaddr(request))
        argv.insert(argv.end(), {"-r", request});
    else if (*request)
        vl_loginfo("udhcpc", "dhcpc_requestip is no address, not requested");
    const char *host = nvram_safe_get("wan_hostname");
    // The size limit applies to the joined text, so the "hostname:" prefix counts towards it.
    if (*host && valid_hostname(host))
        argv.insert(argv.end(), {"-x", vl_cut(std::string("hostname:") + host, HOSTNAME_OPT_BUF)});
    else if (*host)
        vl_loginfo("udhcpc", "wan_hostname is no host name, not sent");
}

// Builds the command line. Each option and its value are separate elements, so blanks in a setting
// do not split it. The authentication options depend on the WAN type alone, while the requested
// address and the host name are for the main client only.
std::vector<std::string> client_argv(const char *ifname, const char *pidfile, const char *script, bool main_client) {
    std::vector<std::string> argv = {"udhcpc", "-i", ifname, "-p", pidfile, "-s", script, "-O", "routes"};
    if (nvram_default_match("dhcpc_121", "1", "1"))
        argv.insert(argv.end(), {"-O", "msstaticroutes", "-O", "staticroutes"});
    bool auth = wan_type().id == WanProto::DHCP_AUTH;
    if (auth) {
        add_hex_option(argv, "0x5a", "dhcp_authentication");
        add_hex_option(argv, "0x3d", "dhcp_clientid");
        add_text_option(argv, "-V", "dhcpc_vendorclass");
        const char *user_class = nvram_safe_get("dhcp_userclass");
        if (*user_class)
            argv.insert(argv.end(), {"-x", user_class_option(user_class)});
    }
    if (main_client)
        add_main_client_options(argv, auth);
    return argv;
}

}  // namespace

}  // namespace wan

void start_dhcpc(const char *ifname, const char *pidfile, const char *script) {
    using namespace wan;
    // A null pidfile marks the main WAN client, so this must be read before the next line puts the
    // default in its place.
    bool main_client = pidfile == nullptr;
    pidfile = pidfile ? pidfile : DHCPC_PIDFILE;
    script = script ? script : DHCPC_SCRIPT;
    force_symlink(RC_PROGRAM, DHCPC_SCRIPT);
    // The stored lease is cleared and the old client stopped before the interface is checked. A
    // call with a bad name therefore leaves no client running and no old address in the settings.
    for (const char *key : STATE_CLEARED_AT_START) nvram_set(key, "");
    stop_process("udhcpc", "DHCP client");
    // Null is tested first because valid_ifname and the argument strings need a real name.
    if (!ifname || !valid_ifname(ifname)) {
        vl_loginfo("udhcpc", "no valid interface to run the DHCP client on");
        return;
    }
    std::vector<std::string> argv = client_argv(ifname, pidfile, script, main_client);
    // Done before the launch so that the client's first requests already carry the VLAN priority.
    if (nvram_match("wan_priority", "1") && isvlan(ifname))
        set_vlan_priority(ifname);
    launch_background(argv);
}
