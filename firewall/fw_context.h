// The build context of one firewall start: computed once from the settings
// and the kernel, read by every builder.
#pragma once

#include <set>
#include <string>
#include <vector>

// Packet-filter extensions of the firmware's kernel that a stock system may
// lack; rules that need a missing one are left out of the build.
enum FwExtension : unsigned {
    EXT_TRIGGER = 1u << 0,  // port-trigger target
    EXT_WEBSTR = 1u << 1,   // web host / URL / content match
    EXT_LAYER7 = 1u << 2,   // application-layer protocol match
    EXT_IPP2P = 1u << 3,    // peer-to-peer protocol match
    EXT_MAC_DEST = 1u << 4, // MAC match on the destination address
};

struct FwContext {
    std::string wan_if;      // WAN interface ("" when none)
    std::string lan_if;      // `lan_ifname`
    std::string wan_addr;    // WAN address, "xxx.xxx.xxx.xxx" until known
    std::string lan_prefix;  // first three octets of `lan_ipaddr` and a dot
    std::string iflist;      // every interface, blank-separated
    int webfilter = 0;       // 1 java, 2 activex, 4 cookie, 8 proxy
    bool dmz = false;
    bool remote_http = false;
    bool remote_ssh = false;
    bool remote_telnet = false;
    int web_lanport = 80;
    int log_level = 0;  // `log_level` when `log_enable` is 1, else 0
    std::string log_accept = "ACCEPT";
    std::string log_drop = "DROP";
    std::string log_reject = "REJECT --reject-with tcp-reset";
    unsigned extensions = 0;           // FwExtension bits this system has
    mutable unsigned reported = 0;     // missing extensions already logged
    mutable std::set<std::string> modules_requested;  // module lists loaded in this build
    mutable bool notrack_to_remove = false;  // drop the raw NOTRACK rule once loaded
    // IPv6 twins of mangle rules ("-A", chain, ...), loaded with the IPv6 set.
    mutable std::vector<std::vector<std::string>> ip6_mangle;
};

// Log targets from `log_enable` and `log_level`.
void set_log_targets(FwContext &ctx);
// The rest of the context, in the order the builders expect.
void fill_build_context(FwContext &ctx);
// Which extensions the running system has: probed (the firewall modules
// loaded first) when the kernel's modules changed since the kept answer
// ("/tmp/.fw_extensions"), else that answer.
unsigned detect_fw_extensions();
// True when the extension is there; the first miss of each one in a build
// logs one line naming the feature whose rules are left out.
bool fw_has(const FwContext &ctx, FwExtension ext);

// Loads the modules of a list once per build (the rules of 20 restriction
// groups ask for the same ones again and again).
void fw_insmod(const FwContext &ctx, const char *modules);

// The LAN prefix followed by a host part, when the result is a valid address.
bool lan_host_address(const FwContext &ctx, const std::string &host, std::string &out);
