// loadfwmodules and vpn_modules: the netfilter modules of the firewall and
// the PPTP pass-through helpers.
#include "boot/boot.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"

namespace {

// Unlike the PPTP messages below, loading the firewall modules logs nothing under this name.
constexpr const char *LOG_FACILITY = "vpn modules";

constexpr const char *FIREWALL_MODULES =
    "iptable_raw iptable_mangle nf_conntrack_h323 xt_NFLOG xt_length xt_REDIRECT xt_CT xt_limit "
    "xt_TCPMSS xt_connbytes xt_connlimit xt_CLASSIFY xt_recent xt_conntrack xt_state xt_string "
    "xt_LOG xt_iprange xt_tcpmss xt_NETMAP compat_xtables ipt_MASQUERADE iptable_filter "
    "nf_reject_ipv4 ipt_REJECT nf_nat_h323 ipt_TRIGGER nf_nat_masquerade_ipv4 ipt_ah";

// Each pair: the current module name and the old kernels' one.
struct PassThroughStep {
    const char *modules;
    const char *name;  // as logged
};
// Loaded from top to bottom: the GRE modules before the PPTP helpers that build on them, and
// connection tracking before NAT for each protocol.
constexpr PassThroughStep PPTP_PASS_THROUGH[] = {
    {"nf_conntrack_proto_gre ip_conntrack_proto_gre", "nf_conntrack_proto_gre"},
    {"nf_nat_proto_gre ip_nat_proto_gre", "nf_nat_proto_gre"},
    {"nf_conntrack_pptp ip_conntrack_pptp", "nf_conntrack_pptp"},
    {"nf_nat_pptp ip_nat_pptp", "nf_nat_pptp"},
};
// Dependents come first here, because the kernel refuses to remove a module that another loaded
// one still uses. Both naming generations are listed, so a module added to PPTP_PASS_THROUGH needs
// its names here too.
constexpr const char *PPTP_UNLOAD =
    "nf_nat_pptp nf_conntrack_pptp nf_nat_proto_gre nf_conntrack_proto_gre ip_nat_pptp "
    "ip_nat_proto_gre ip_conntrack_pptp ip_conntrack_proto_gre";

}  // namespace

void start_loadfwmodules() { insmod(FIREWALL_MODULES); }

const char *vpn_modules_deps() { return "pptp_pass"; }

void start_vpn_modules() {
    // Unloading first makes this a restart as well: when pptp_pass is no longer 1, the return
    // below leaves the helpers unloaded.
    stop_vpn_modules();
    if (!nvram_matchi("pptp_pass", 1)) return;
    for (const PassThroughStep &step : PPTP_PASS_THROUGH) {
        insmod(step.modules);
        vl_loginfo(LOG_FACILITY, "%s successfully loaded", step.name);
    }
}

void stop_vpn_modules() {
    rmmod(PPTP_UNLOAD);
    vl_loginfo(LOG_FACILITY, "vpn modules successfully unloaded");
    nvram_delstates(vpn_modules_deps());
}
