// start_wan: prepares the physical WAN interface (hardware address, MTU, queue,
// link) and runs the branch of the connection type.
#include <cstdio>
#include <cstring>
#include <string>

#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/host_domain.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ifparams.h"
#include "platform/utils/mac.h"
#include "platform/utils/netif.h"
#include "platform/utils/netnames.h"
#include "platform/utils/netprobe.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "platform/utils/wifi_roles.h"
#include "wan/event_lock.h"
#include "wan/wan.h"
#include "wan/wan_bringup.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

// Each failed check is followed by a one-second wait, so this is about ten seconds.
constexpr int STA_WAIT_CHECKS = 10;

struct Branch {
    WanProto type;
    void (*start)(const WanStart &);
};

// Every type not listed is a static address.
constexpr Branch BRANCHES[] = {
    {WanProto::MOBILE_BROADBAND, start_3g_branch},
    {WanProto::PPPOE, start_pppoe_branch},
    {WanProto::PPPOE_DUAL, start_pppoe_dual_branch},
    {WanProto::DHCP, start_dhcp_branch},
    {WanProto::DHCP_AUTH, start_dhcp_branch},
    {WanProto::PPTP, start_pptp_branch},
    {WanProto::L2TP, start_l2tp_branch},
    // The heartbeat login is started by the DHCP bound handler.
    {WanProto::HEARTBEAT, start_dhcp_branch},
};

// Returns on timeout just as on success, so start_wan goes on even if the interface never appears.
void wait_for_wireless_client(const std::string &sta) {
    for (int i = 0; i < STA_WAIT_CHECKS && !ifexists(sta.c_str()); ++i)
        wait_seconds(1);
}

// The multicast proxy gives way to the VDSL IPTV set-up only where that runs it.
void stop_multicast_proxy_if_unused() {
    // Only the value "0" counts as VDSL off. With VDSL on and dtag_bng 1, the proxy keeps running
    // if dtag_vlan8 is 1 and is stopped if it is not.
    bool vdsl_off = nvram_match("wan_vdsl", "0");
    if (nvram_match("dtag_vlan8", "1") ? vdsl_off : (nvram_match("dtag_bng", "1") || vdsl_off))
        stop_igmprt();
}

bool all_zero(const EtherAddr &a) {
    for (unsigned char b : a)
        if (b) return false;
    return true;
}

void apply_hwaddr(const WanStart &w) {
    std::string mac = choose_wan_hwaddr(*w.type, w.carrier, w.clientif);
    if (w.type->disabled)
        return;
    std::optional<EtherAddr> parsed = ether_atoe(mac);
    // An address that doesn't parse, or is all zeros, is not written, and the interface keeps the
    // one it has.
    if (!parsed || all_zero(*parsed)) {
        perror("Write WAN mac fail : \n");
        return;
    }
    // The address is left alone when a wireless client interface is in use, or when the WAN is the
    // bridge or the modem.
    if (!w.clientif.empty() || w.wanface == "br0" || w.wanface == MODEM_NETIF)
        return;
    // Many drivers refuse a new hardware address while the interface is up. start_wan brings the
    // carrier up again later.
    eval_va("ifconfig", w.carrier, "down");
    set_hwaddr(w.carrier.c_str(), ether_etoa(*parsed).c_str());
}

void store_wan_hwaddr(const std::string &ifname) {
    std::string hw = get_hwaddr(ifname.c_str());
    // A failed read keeps the address stored before.
    if (!hw.empty())
        nvram_set("wan_hwaddr", hw.c_str());
}

void run_branch(const WanStart &w) {
    for (const Branch &b : BRANCHES)
        if (w.type->id == b.type) {
            b.start(w);
            return;
        }
    start_static_branch(w);
}

void final_steps(const WanStart &w) {
    // A PPP interface has no hardware address, so the one of wan_ifname is stored instead.
    store_wan_hwaddr(w.wanface.starts_with("ppp") ? nvram_safe_get("wan_ifname") : w.wanface);
    // The interface is asked for afresh, since w.wanface was read before the branch ran.
    if (w.type->id == WanProto::L2TP)
        delete_default_routes(safe_get_wan_face().c_str());
    br_set_stp_state("br0", getBridgeSTP("br0"));
}

}  // namespace

}  // namespace wan

void start_wan(int mode) {
    using namespace wan;
    // Held until start_wan returns by whichever path; the PPTP branch pauses it while it waits for
    // a lease.
    WanEventTurn turn;
    WanStart w;
    w.mode = mode;
    w.wanface = safe_get_wan_face();
    w.type = &wan_type();
    std::string sta = getSTA();
    if (!sta.empty())
        wait_for_wireless_client(sta);
    rmmod("n_hdlc");
    std::string wan_ifname = nvram_safe_get("wan_ifname");
    if (w.wanface != MODEM_NETIF && valid_ifname(wan_ifname))
        eval_va("ifconfig", wan_ifname, "allmulti", "promisc");
    // The firewall is started before the carrier gets its link and address, so that its rules come
    // first.
    start_firewall();
    if (nvram_match("wan_testmode", "1")) {
        fprintf(stderr, "[SERVICE WAN] testmode\n");
        // Test mode turns a redial into a full start, so the PPTP branch, for one, writes its
        // secret files again.
        w.mode = 0;
    }
    w.wanif = sta.empty() ? wan_ifname : sta;
    stop_multicast_proxy_if_unused();
    // A failed probe ends the start before the carrier is touched, though the firewall has already
    // been started.
    if (!raw_inet_socket_available())
        return;
    // For types carried by PPP, the hardware address, MTU and link state belong to the interface
    // underneath, not to wanface.
    w.carrier = w.type->ppp_carried ? w.wanif : w.wanface;
    // Flags of 0 instead of IFUP take the carrier down, so the address and MTU are set while it is
    // idle.
    ifconfig(w.carrier.c_str(), 0, nullptr, nullptr);
    w.clientif = sta.empty() ? getWET() : sta;
    apply_hwaddr(w);
    set_mtu(w.carrier.c_str(), apply_mtu_rules(*w.type, w.carrier));
    if (valid_ifname(w.wanface))
        eval_va("ifconfig", w.wanface, "txqueuelen", getTXQ(w.wanface.c_str()));
    // A disabled WAN still goes through wan_done, but its carrier is not brought up and no branch
    // runs.
    if (w.type->disabled) {
        store_wan_hwaddr(w.carrier);
        wan_done(w.wanface.c_str());
        return;
    }
    ifconfig(w.carrier.c_str(), IFUP, nullptr, nullptr);
    if (nvram_match("wl0_mode", "infra")) {
        eval_va("wl", "infra", "0");
        eval_va("wl", "ssid", nvram_safe_get("wl0_ssid"));
    }
    set_host_domain_name();
    // Emptied before the branch runs, so that values of the previous link can't pass for those of
    // the new one.
    nvram_set("pppd_pppifname", "");
    nvram_set("3gdata", "");
    run_branch(w);
    // The branch having returned does not mean the link is up: a DHCP client, for example, is
    // still working in the background.
    final_steps(w);
}

void start_wan_boot() { start_wan(0); }
void start_wan_redial() { start_wan(1); }
