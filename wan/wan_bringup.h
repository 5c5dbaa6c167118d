// Pieces of start_wan shared by its files: the common preparation's findings,
// the hardware-address and MTU rules, and the connection-type branches.
#pragma once

#include <string>

#include "platform/utils/wan_types.h"

namespace wan {

// What the common preparation of start_wan worked out.
struct WanStart {
    int mode = 0;          // 0 boot, 1 redial
    const WanType *type = nullptr;  // of `wan_proto`
    std::string wanface;   // the WAN face at the start
    std::string wanif;     // the physical WAN interface (or the wireless client)
    std::string carrier;   // gets the hardware address and MTU
    std::string clientif;  // wireless client or client-bridge interface, "" when none
};

// The hardware address the WAN carrier should get (text; may be "").
std::string choose_wan_hwaddr(const WanType &type, const std::string &carrier, const std::string &clientif);
// Rewrites `wan_mtu` / `mtu_enable` by the type's rule, then returns the MTU
// to set on the carrier.
int apply_mtu_rules(const WanType &type, const std::string &carrier);

// Branches of the dispatch table.
void start_static_branch(const WanStart &w);
void start_dhcp_branch(const WanStart &w);
void start_pppoe_branch(const WanStart &w);
void start_pppoe_dual_branch(const WanStart &w);
void start_pptp_branch(const WanStart &w);
void start_l2tp_branch(const WanStart &w);
void start_3g_branch(const WanStart &w);

// IPTV interface step of the dual PPPoE, PPTP and L2TP branches.
void set_iptv_interface();
// Starts the DHCP client on the physical interface ahead of a tunnel.
void start_dhcp_first();

}  // namespace wan
