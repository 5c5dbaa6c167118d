// The WAN connection types (`wan_proto`) and what the rest of the system asks
// about them. Each type's start lives with the WAN code; this table holds only
// what the WAN, the firewall and the WAN face queries need to know.
#pragma once

#include <string>
#include <string_view>

enum class WanProto {
    STATIC,
    DHCP,
    DHCP_AUTH,
    HEARTBEAT,
    PPPOE,
    PPPOE_DUAL,
    PPPOA,
    PPTP,
    L2TP,
    MOBILE_BROADBAND,  // "3g"
    IPHONE,
    ANDROID,
    DISABLED,
};

struct WanType {
    WanProto id;
    const char *name;  // the `wan_proto` word
    // A PPP link on top of the physical WAN interface: pppd's interface is
    // the WAN face, the physical interface (the carrier) keeps its hardware
    // address and MTU rules, the link's MTU goes into pppd's options.
    bool ppp_carried;
    // A PPPoE session (single or beside an own underlay address).
    bool pppoe;
    // A tunnel to a server: the prefix of its settings (`<p>_server_name`,
    // `<p>_server_ip`, `<p>_wan_gateway`, `<p>_get_ip`, `<p>_use_dhcp`);
    // null for every other type.
    const char *tunnel;
    // The physical interface keeps an address of its own under the link
    // (the underlay; it may carry IPTV).
    bool underlay;
    // The setting that, "1", gets the underlay's address by DHCP before the
    // link starts; null without an underlay.
    const char *dhcp_first;
    // With `ppp_demand` "1" pppd may not have made its interface when the
    // default route goes on: the route is tried again.
    bool demand_route_retry;
    // The DHCP client's lease is the WAN address and completes the WAN.
    bool dhcp;
    // A mobile link (modem or tethered phone): no WAN port on the board.
    bool mobile;
    // A modem: PPP over its serial data port, or its own network interface
    // in the data modes that make one (`3gdata`).
    bool modem;
    // No WAN at all (the router as an access point).
    bool disabled;
};

// The type named `name`; an empty or unknown name is a static address, as
// the WAN start treats it.
const WanType &find_wan_type(std::string_view name);
// The type of the current `wan_proto`.
const WanType &wan_type();
// The row of type id (for a link started on its own, whatever `wan_proto` says).
const WanType &wan_type_of(WanProto id);
// The tunnel setting `<prefix>_<field>` of type t; "" for a type without a tunnel.
std::string tunnel_key(const WanType &t, std::string_view field);
