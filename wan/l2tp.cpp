// L2TP links: xl2tpd with its configuration, the options of the pppd it
// starts, the secrets, and the connect request on its control pipe.
#include <cstdio>
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/fifo.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "wan/l2tp_control.h"
#include "wan/ppp_options.h"
#include "wan/ppp_secrets.h"
#include "wan/tunnel_server.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr const char *XL2TPD_CONF = "/tmp/xl2tpd/xl2tpd.conf";
constexpr const char *L2TP_OPTIONS = "/tmp/ppp/options.l2tp";

constexpr const char *XL2TPD_HEAD[] = {
    "[global]",          "port = 1701",       "debug avp = no", "debug network = no",
    "debug packet = no", "debug state = no", "debug tunnel = no",
};
constexpr ConfRow AUTH_ROWS[] = {
    {"l2tp_req_chap", yes_unless_zero, "require chap"},
    {"l2tp_ref_pap", yes_unless_zero, "refuse pap"},
};
// Kept apart from AUTH_ROWS because it is written after the two redial lines.
constexpr ConfRow REQUIRE_AUTH_ROW = {"l2tp_req_auth", yes_unless_zero, "require authentication"};

// The DHCP bound handler routed the server over the physical interface, and
// the stop of the old link above took that route away: xl2tpd could then not
// reach the server before the link is up.
void keep_server_route(const char *ifname) {
    const char *server = nvram_safe_get("l2tp_server_ip");
    if (*server)
        add_host_route(ifname, server, nvram_safe_get("wan_gateway_buf"));
}

// server: a checked host name or address.
bool write_xl2tpd_conf(const std::string &server, const std::string &user) {
    // The section is named after the server, and l2tp_connect() sends that same name down the
    // control pipe, so both must be built from the same checked setting. The address xl2tpd calls
    // comes from l2tp_server_ip instead.
    ConfFile conf{"xl2tpd", xl2tpd_line};
    for (const char *line : XL2TPD_HEAD) conf.add(line);
    conf.add("[lac " + server + "]");
    conf.line("lns", checked_server("l2tp_server_ip", nvram_safe_get("l2tp_server_ip")), "l2tp_server_ip");
    conf.rows(AUTH_ROWS).add("redial = yes").add("redial timeout = 15").row(REQUIRE_AUTH_ROW);
    conf.line("name", user, "user").add(std::string("pppoptfile = ") + L2TP_OPTIONS).add("length bit = yes");
    return write_file_or_log("l2tp", "L2TP link not started", XL2TPD_CONF, conf.text) == 0;
}

// Builds the file that pppoptfile in xl2tpd.conf points to, so pppd reads it when xl2tpd starts
// it.
bool write_l2tp_options(const std::string &user) {
    ConfFile o{"pppd", pppd_line};
    std::string mtu = mtu_setting("wan_mtu");
    if (nvram_match("mtu_enable", "1") && !mtu.empty())
        o.add("mtu " + mtu).add("mru " + mtu);
    o.add("defaultroute").add("usepeerdns").line("user", user, "the user name");
    if (nvram_match("ppp_demand", "1")) {
        // The setting is in minutes and pppd counts seconds: 5 becomes "idle 300".
        o.add(vl_sprintf("idle %d", nvram_geti("ppp_idletime") * 60));
        for (const char *line : {"ipcp-accept-remote", "ipcp-accept-local", "noipdefault", "connect true", "ktune"})
            o.add(line);
    } else {
        // Without dial on demand the redial is started here, while the options are built. A start
        // with mode 1 skips the file writing and so does not come through here.
        start_redial();
    }
    for (const char *line : {"default-asyncmap", "crtscts", "nopcomp", "refuse-eap", "noaccomp"}) o.add(line);
    // MPPE is negotiated through CCP and takes its keys from MS-CHAP, so noccp belongs only to the
    // unencrypted case and require-mschap-v2 only to the other. A value other than "0" asks for
    // encryption.
    if (nvram_match("l2tp_encrypt", "0"))
        o.add("nomppe").add("noccp");
    else
        o.add("mppe required,stateless").add("require-mschap-v2");
    for (const char *line : {"novj", "nobsdcomp", "nodeflate", "lcp-echo-failure 12", "lcp-echo-interval 30",
                             "lcp-echo-adaptive", "lock", "noauth"})
        o.add(line);
    if (nvram_match("ipv6_enable", "1"))
        o.add("+ipv6");
    return write_file_or_log("l2tp", "L2TP link not started", L2TP_OPTIONS, o.text, 0600) == 0;
}

// Stops at the first file that cannot be written, and start_l2tp() then returns without launching
// xl2tpd. Forwarding is switched on only once the files are in place.
bool write_l2tp_files(const std::string &server, const std::string &user, const std::string &password) {
    // The control pipe lives in this directory, so it must exist before xl2tpd runs.
    mkdir_p("/var/run/xl2tpd", 0755);
    mkdir_p("/tmp/xl2tpd", 0755);
    link_ppp_event_scripts();
    link_connect_errors();
    if (server.empty() || !write_xl2tpd_conf(server, user) || !write_l2tp_options(user))
        return false;
    if (!write_ppp_secret_files("l2tp", "L2TP link not started", user, password))
        return false;
    enable_ip_forward("l2tp");
    return true;
}

}  // namespace

void l2tp_connect() {
    std::string server = checked_server("l2tp_server_name", nvram_safe_get("l2tp_server_name"));
    if (server.empty())
        return;
    // The line break ends the command for xl2tpd. A failed write is logged and not tried again
    // here.
    if (write_fifo(L2TP_CONTROL, "c " + server + "\n") != 0)
        vl_loginfo("xl2tpd", "cannot ask xl2tpd to connect: no control pipe reader");
}

}  // namespace wan

// Mode 1 is the redial: modules and files are left as an earlier start made them, and only the
// daemon and the connect request follow. Other modes write everything anew.
void start_l2tp(int mode) {
    using namespace wan;
    std::string ifname = get_wan_carrier();
    // The old links go first, since stopping them also removes the server route that is put back
    // below.
    stop_pppoe();
    stop_pptp();
    stop_l2tp();
    insmod("n_hdlc");
    if (nvram_match("l2tp_use_dhcp", "0"))
        resolve_tunnel_server_statically(wan_type_of(WanProto::L2TP), ifname.c_str());
    else if (nvram_match("l2tp_use_dhcp", "1"))
        keep_server_route(ifname.c_str());
    std::string user = ppp_user(), password = ppp_password();
    if (mode != 1) {
        start_pppmodules();
        insmod("ipv6 udp_tunnel ip6_udp_tunnel l2tp_core l2tp_netlink l2tp_ppp");
        std::string server = checked_server("l2tp_server_name", nvram_safe_get("l2tp_server_name"));
        if (!write_l2tp_files(server, user, password))
            return;
    }
    launch_background({"xl2tpd"});
    // Gives xl2tpd time to create its control pipe, which l2tp_connect() needs.
    wait_seconds(1);
    // A permanent link connects at once. With dial on demand, an explicit start_l2tp action forces
    // the dial and is then cleared so that it counts once; otherwise no connection is requested
    // here and "listen" is started on the LAN interface.
    if (!nvram_match("ppp_demand", "1")) {
        l2tp_connect();
    } else if (nvram_match("action_service", "start_l2tp")) {
        start_force_to_dial();
        nvram_unset("action_service");
    } else {
        launch_background({"listen", nvram_safe_get("lan_ifname")});
    }
}

void start_l2tp_boot() { start_l2tp(0); }
void start_l2tp_redial() { start_l2tp(1); }
