// PPP link starts and stops: the dual PPPoE connection, the stop functions of
// every link type, and the PPP kernel modules.
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/netif.h"
#include "platform/utils/netnames.h"
#include "platform/utils/route.h"
#include "platform/utils/wanface.h"
#include "wan/vdsl_vlans.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

// The two arguments of one stop_process call: the process name and the text that describes it.
struct Daemon {
    const char *name;
    const char *description;
};

// Stops the daemons one after another in the order given, so callers choose which goes first.
void stop_daemons(std::initializer_list<Daemon> daemons) {
    for (const Daemon &d : daemons) stop_process(d.name, d.description);
}

// The route to a tunnel server goes with its link.
void del_server_route(const char *server_key) {
    // An empty server setting means there is no host route to delete.
    const char *server = nvram_safe_get(server_key);
    if (*server)
        route_del(nvram_safe_get("wan_ifname"), 0, server, nullptr, HOST_MASK);
}

}  // namespace

}  // namespace wan

// Clears earlier PPP links, writes the options file, then launches pppd on it. The file and the
// kernel modules must be ready before the launch, since pppd reads its options at start.
void start_pppoe_dual(int mode) {
    using namespace wan;
    std::string ifname = get_wan_carrier();
    stop_pppoe();
    stop_pptp();
    stop_l2tp();
    stop_pppoe_dual();
    // With pptp_use_dhcp at "0" the carrier interface gets the static address itself.
    if (nvram_match("pptp_use_dhcp", "0"))
        ifconfig(ifname.c_str(), IFUP, nvram_safe_get("wan_ipaddr_static"), nvram_safe_get("wan_netmask_static"));
    std::string user = ppp_user(), password = ppp_password();
    make_ppp_dir();
    std::string wan_ifname = nvram_safe_get("wan_ifname");
    remove_vdsl_vlans(vdsl_base(wan_ifname));
    // The dual form does not use dial on demand, so the idle time "0" has no effect on the options
    // written.
    write_pppoe_options(wan_ifname.c_str(), PPPOE_DUAL, "0", user.c_str(), password.c_str());
    link_ppp_event_scripts();
    remove_ppp_leftovers();
    stop_dhcpc();
    stop_pptp();
    stop_process("pppd", "daemon");
    start_pppmodules();
    log_eval_va("pppd", "file", "/tmp/ppp/options.pppoe");
    // Mode 1 starts the link without the redial helper.
    if (mode != 1)
        start_redial();
    wan_done(nvram_safe_get("pppoe_ifname"));
}

void stop_pppoe() {
    using namespace wan;
    remove_file(PPP_LINK_FILE);
    stop_process("pppd", "pppoe process");
    // On VDSL the link runs on a VLAN interface, which is taken down and then removed. The name is
    // checked first because it comes from nvram.
    if (nvram_match("wan_vdsl", "1")) {
        std::string iface = nvram_safe_get("wan_iface");
        if (valid_ifname(iface)) {
            eval_va("ifconfig", iface, "down");
            eval_va("vconfig", "rem", iface);
        }
    }
}

void stop_pppoe_dual() {
    remove_file(wan::PPP_LINK_FILE);
    stop_process("pppd", "pppoe daemon");
}

void stop_3g() {
    remove_file(wan::PPP_LINK_FILE);
    stop_process("pppd", "3g/umts/lte process");
}

void stop_pptp() {
    using namespace wan;
    // The route is deleted by the server and interface named in nvram, so this must run before
    // those settings change.
    del_server_route("pptp_server_ip");
    remove_file(PPP_LINK_FILE);
    // pppd goes before pptp, the helper it starts through its pty option.
    stop_daemons({{"pppd", "daemon"}, {"pptp", "daemon"}, {"listen", "activity daemon"}});
}

void stop_l2tp() {
    using namespace wan;
    del_server_route("l2tp_server_ip");
    remove_file(PPP_LINK_FILE);
    stop_daemons({{"pppd", "daemon"}, {"xl2tpd", "daemon"}, {"listen", "connectivity listener"}});
}

void start_pppmodules() {
    // insmod order follows the dependencies: slhc and crc-ccitt come before the ppp modules that
    // use them, and pppox before pppoe.
    insmod("zlib_inflate zlib_deflate slhc crc-ccitt ppp_generic bsd_comp ppp_deflate ppp_async ppp_synctty "
           "ppp_mppe pppox pppoe");
}

void stop_pppmodules() {
    // Users are unloaded before what they use, so pppoe leads and slhc and crc-ccitt come last.
    // The two zlib modules stay loaded.
    rmmod("pppoe pppox ppp_mppe ppp_synctty ppp_async ppp_deflate bsd_comp ppp_generic slhc crc-ccitt");
}
