// The option files of the PPPoE and PPTP pppd.
#include "wan/ppp_options.h"

#include <cstdio>
#include <cstdlib>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr const char *PPPOE_OPTIONS = "/tmp/ppp/options.pppoe";
constexpr const char *PPTP_OPTIONS = "/tmp/ppp/options.pptp";

// Each part is optional and starts with its own blank, so either can stand alone; with both
// settings empty the result is "".
std::string pppoe_service_line() {
    std::string line;
    const char *service = nvram_safe_get("pppoe_service");
    const char *uniq = nvram_safe_get("pppoe_host_uniq");
    if (*service)
        line += " rp_pppoe_service " + pppd_quoted(service, '"');
    if (*uniq)
        line += " host-uniq " + pppd_quoted(uniq, '"');
    return line;
}

// The user's WAN MTU for both directions; without one, the PPP link's own values.
void add_pppoe_mtu(ConfFile &o) {
    // With mtu_enable on, the user's MTU is the sole source: if wan_mtu is out of range, neither
    // line is written and the PPP link's own values are not tried.
    if (nvram_match("mtu_enable", "1")) {
        std::string mtu = mtu_setting("wan_mtu");
        if (!mtu.empty())
            o.add("mtu " + mtu).add("mru " + mtu);
        return;
    }
    std::string ppp_mtu = mtu_setting("pppoe_ppp_mtu"), ppp_mru = mtu_setting("pppoe_ppp_mru");
    if (!ppp_mtu.empty())
        o.add("mtu " + ppp_mtu);
    if (!ppp_mru.empty())
        o.add("mru " + ppp_mru);
}

void add_pppoe_link_keeping(ConfFile &o, bool demand, const char *idle) {
    if (demand) {
        // The idle time is in seconds here, unlike ppp_idletime in the PPTP writer.
        o.add("demand").add(std::string("idle ") + idle);
        // pppd needs addresses on the interface before a demand link has dialled. These are
        // placeholders, and the ipcp-accept options below let the peer's real ones replace them.
        o.add("10.112.112.112:10.112.112.113");
        // Echo requests are spaced at twice the idle time, so an idle time of "300" gives an
        // interval of 600 and the checks do not outpace the idle hang-up.
        o.add(vl_sprintf("lcp-echo-interval %d", atoi(idle) * 2));
        o.add("lcp-echo-failure 10").add("lcp-echo-adaptive").add("ipcp-accept-remote");
        o.add("ipcp-accept-local").add("ktune");
    } else {
        // A link meant to stay up is checked often: 20 unanswered echoes 3 seconds apart end it
        // after about a minute, and persist makes pppd dial again.
        o.add("persist").add("lcp-echo-interval 3").add("lcp-echo-failure 20").add("lcp-echo-adaptive");
    }
}

}  // namespace

std::string mtu_setting(const char *key) {
    const char *value = nvram_safe_get(key);
    // "0", "70000" and an empty setting all give "", which callers take as no option line.
    return sv_valid_range(value, 1, 65535) ? value : "";
}

std::string checked_server(const char *what, std::string_view server) {
    if (sv_valid_ipaddr(server) || valid_hostname(server))
        return std::string(server);
    vl_loginfo("pppd", "%s is no host name or address", what);
    return "";
}

}  // namespace wan

// Collects the options as text and writes the file once at the end. Dial on demand and the idle
// time apply to the single form; the dual form gets the persistent settings even when ppp_demand
// is "1".
void write_pppoe_options(const char *pppoe_if, PppoeForm form, const char *idle_seconds, const char *user,
                         const char *password) {
    using namespace wan;
    bool single = form == PPPOE_SINGLE;
    bool demand = single && nvram_match("ppp_demand", "1");
    ConfFile o{"pppd", pppd_line};
    // The connect command `true` succeeds at once, as PPPoE has no dialling script to run.
    if (demand)
        o.add("connect true");
    o.add("plugin /usr/lib/rp-pppoe.so");
    o.add(pppoe_service_line());
    // The plugin takes its interface with a "nic-" prefix, so eth0 becomes "nic-eth0". Without a
    // valid name the file is still written, just without this line.
    if (pppoe_if && valid_ifname(pppoe_if))
        o.add(std::string("nic-") + pppoe_if);
    else
        vl_loginfo("pppd", "no valid PPPoE interface for the options file");
    if (nvram_match("ppp_compression", "1"))
        o.add("mppc");
    else
        o.add("noccp").add("nomppc");
    for (const char *fixed : {"noipdefault", "noauth", "defaultroute", "noaccomp", "nobsdcomp", "nodeflate",
                              "nopcomp"})
        o.add(fixed);
    // The encryption option is a line of the user's own.
    std::string mppe = first_line_of(nvram_safe_get("ppp_mppe"), "pppd", "ppp_mppe");
    o.add(mppe.empty() ? "nomppe" : mppe);
    if (nvram_match("ppp_mlppp", "1"))
        o.add("mp");
    o.add("usepeerdns");
    o.line("user", user ? user : "", "the user name");
    o.line("password", password ? password : "", "the password");
    o.add(nvram_match("ppp_asyncmap", "1") ? "asyncmap 0" : "default-asyncmap");
    add_pppoe_mtu(o);
    if (nvram_match("ppp_debug", "1"))
        o.add("debug");
    // A null idle time becomes "0" here because the helper builds a string from it and passes it
    // to atoi.
    add_pppoe_link_keeping(o, demand, idle_seconds ? idle_seconds : "0");
    if (nvram_match("ipv6_enable", "1")) {
        // The dual form leaves both IPv6 interface identifiers open, while a single demand link
        // names a remote one, as no peer has answered yet.
        if (!single)
            o.add("ipv6 ,");
        else {
            o.add("+ipv6");
            if (demand)
                o.add("ipv6 ,::123");
        }
    }
    make_ppp_dir();
    // Mode 0600, because the file holds the password in readable form.
    write_file_or_log("pppoe", "PPPoE link cannot dial", PPPOE_OPTIONS, o.text, 0600);
}

// Builds the option file around a pty command that starts pptp. The event scripts are linked
// before the server is checked, so they are in place even when a bad server ends the call; in that
// case an existing option file stays as it is.
void write_pptp_options(const char *server, const char *user) {
    using namespace wan;
    link_ppp_event_scripts();
    link_connect_errors();
    std::string host = checked_server("pptp server", server ? server : "");
    if (host.empty()) {
        fprintf(stderr, "%s: no valid PPTP server, not written\n", PPTP_OPTIONS);
        return;
    }
    ConfFile o{"pppd", pppd_line};
    o.add("defaultroute").add("usepeerdns");
    // pppd runs the pty command through a shell: only checked words go in.
    std::string pty = "pty 'pptp " + host;
    const char *local = nvram_safe_get("wan_ipaddr");
    if (sv_valid_ipaddr(local))
        pty += std::string(" --localbind ") + local;
    pty += " --nolaunchpppd";
    if (nvram_match("pptp_reorder", "0"))
        pty += " --nobuffer";
    // Both ends of the pty must use the same framing, so one setting drives pptp's --sync and
    // pppd's own sync option.
    bool sync = nvram_match("pptp_synchronous", "1");
    o.add(pty + (sync ? " --sync'" : "'"));
    if (sync)
        o.add("sync");
    o.line("user", user ? user : "", "the user name");
    std::string mtu = mtu_setting("wan_mtu");
    if (nvram_match("mtu_enable", "1") && !mtu.empty())
        o.add("mtu " + mtu);
    if (nvram_match("ppp_demand", "1")) {
        // ppp_idletime is in minutes and pppd wants seconds: 5 becomes "idle 300".
        o.add(vl_sprintf("idle %d", nvram_geti("ppp_idletime") * 60));
        for (const char *line : {"demand", "persist", "10.64.64.64:10.112.112.112", "ipcp-accept-remote",
                                 "ipcp-accept-local", "connect true", "noipdefault", "ktune"})
            o.add(line);
    } else {
        // Without demand dialling, redialling is left to a helper, so writing the options also
        // starts it.
        start_redial();
    }
    // Encryption is off only for an exact "0"; an empty setting or another value demands stateless
    // MPPE.
    if (nvram_match("pptp_encrypt", "0"))
        o.add("nomppe").add("noccp");
    else
        o.add("mppe required,stateless");
    for (const char *line : {"default-asyncmap", "nopcomp", "noaccomp", "novj", "nobsdcomp", "nodeflate",
                             "lcp-echo-failure 20", "lcp-echo-interval 3", "lcp-echo-adaptive", "noipdefault",
                             "lock", "noauth"})
        o.add(line);
    // The user's own extra options are raw option text: the feature.
    o.raw(nvram_safe_get("pptp_extraoptions"));
    write_file_or_log("pptp", "PPTP link cannot dial", PPTP_OPTIONS, o.text, 0600);
}
