// classify_traffic: which packet goes into which class. Packets get a QoS
// mark in the mangle table (remembered per connection), the class filters
// send each mark to its class, and arriving traffic is fed to the queue
// devices.
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/qos/qos.h"
#include "platform/qos/qos_ipt.h"
#include "platform/qos/qos_records.h"
#include "platform/qos/service_matches.h"
#include "platform/qos/tc_batch.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"
#include "qos/qos_internal.h"

namespace {

// The class filters, in the order they are added on each device.
struct ClassFilter {
    int level;
    const char *ip_prio, *ipv6_prio;
};
// No priority occurs twice across the ip and ipv6 columns, because the kernel ties a filter
// priority on a parent to one protocol. Lower numbers are tried first, so for ip level 40 (3)
// comes before level 30 (9) and level 100 (15) comes last, whatever the order of the rows.
constexpr ClassFilter CLASS_FILTERS[] = {
    {100, "15", "16"}, {10, "13", "14"}, {20, "11", "12"}, {30, "9", "10"}, {40, "3", "4"},
};

constexpr const char *MARK_MODULES[] = {"ipt_mark", "xt_mark", "ipt_CONNMARK", "xt_CONNMARK", "ipt_mac", "xt_mac"};
constexpr const char *QOS_CHAINS[] = {"SVQOS_SVCS", "FILTER_OUT", "FILTER_IN"};
constexpr const char *BRIDGE_NF_FILES[] = {"bridge/bridge-nf-call-arptables", "bridge/bridge-nf-call-ip6tables",
                                           "bridge/bridge-nf-call-iptables"};
// Small packets of `svqos_pkts` other than ICMP are these TCP flags.
constexpr const char *TCP_FLAG_NAMES[] = {"FIN", "SYN", "RST", "PSH", "ACK", "URG"};

std::vector<std::string> mangle(std::vector<std::string> rule) {
    rule.insert(rule.begin(), {"-t", "mangle"});
    return rule;
}

void class_filters(const std::string &dev) {
    for (const ClassFilter &f : CLASS_FILTERS) qos_class_filter(dev.c_str(), "ip", f.ip_prio, f.level);
    if (qos_ipv6_on())
        for (const ClassFilter &f : CLASS_FILTERS) qos_class_filter(dev.c_str(), "ipv6", f.ipv6_prio, f.level);
}

// Flush, delete, create: a chain that still holds rules cannot be deleted. On a rebuild a chain
// that is still jumped to survives the delete and the create then fails too, but the flush has
// emptied it, so both ways end with an empty chain.
void create_chains(IpFamily family) {
    for (const char *chain : QOS_CHAINS)
        for (const char *op : {"-F", "-X", "-N"}) qos_ipt(family, mangle({op, chain}));
    // Restoring comes first in each chain, so packets of a connection classified earlier already
    // carry its mark when the later rules test for mark 0.
    for (const char *chain : {"FILTER_OUT", "FILTER_IN"})
        qos_ipt(family, mangle({"-A", chain, "-j", "CONNMARK", "--restore-mark"}));
    // Deleting the old jump before inserting keeps a rebuild from stacking a second one. The
    // insert puts it at the top, ahead of the rules mark_loopback appends to PREROUTING.
    qos_ipt(family, mangle({"-D", "PREROUTING", "-j", "FILTER_IN"}));
    qos_ipt(family, mangle({"-I", "PREROUTING", "-j", "FILTER_IN"}));
    qos_ipt(family, mangle({"-D", "POSTROUTING", "-j", "FILTER_OUT"}));
    qos_ipt(family, mangle({"-I", "POSTROUTING", "-j", "FILTER_OUT"}));
}

// Traffic to the WAN address from inside (loopback to a forwarded port)
// keeps a service mark of its own.
void mark_loopback(const std::string &wan) {
    const std::string mark = get_NFServiceMark("FORWARD", 1);
    qos_ipt(IpFamily::V4,
            mangle({"-A", "PREROUTING", "!", "-i", wan, "-d", get_wan_ipaddr(), "-j", "MARK", "--set-mark", mark}));
    // Saving has to follow the MARK rule above, or the connection would remember the mark from
    // before it. IPv6 gets just the save, since the MARK rule matches an IPv4 address.
    qos_ipt(IpFamily::V4, mangle({"-A", "PREROUTING", "-j", "CONNMARK", "--save-mark"}));
    if (qos_ipv6_on())
        qos_ipt(IpFamily::V6, mangle({"-A", "PREROUTING", "-j", "CONNMARK", "--save-mark"}));
}

void service_marks(const std::string &svcs) {
    // MARK does not end the walk through a chain, so when a packet matches several services the
    // last one in the setting decides its mark.
    for (const QosService &svc : qos_services(svcs)) {
        ServiceMatches m = qos_service_matches(svc);
        for (const std::string &module : foreach_words(m.modules)) insmod(module.c_str());
        const std::string mark = qos_nfmark(svc.level);
        for (const std::vector<std::string> &match : m.rules) {
            std::vector<std::string> rule = {"-A", "SVQOS_SVCS"};
            rule.insert(rule.end(), match.begin(), match.end());
            rule.insert(rule.end(), {"-j", "MARK", "--set-mark", mark});
            qos_ipt46(mangle(rule));
        }
    }
}

bool tcp_flag(const std::string &token) {
    for (const char *f : TCP_FLAG_NAMES)
        if (token == f)
            return true;
    return false;
}

// CLASSIFY picks the class directly, without a mark, and is not allowed in PREROUTING, hence
// FILTER_OUT.
void small_packets(const std::string &pkts) {
    for (const std::string &token : foreach_words(pkts, "| ")) {
        if (token == "ICMP") {
            qos_ipt46(mangle({"-A", "FILTER_OUT", "-p", "icmp", "-j", "CLASSIFY", "--set-class", "1:100"}));
        } else if (tcp_flag(token)) {
            // The flag is both mask and required value, so the other flags do not matter: SYN
            // matches a plain SYN and a SYN/ACK alike. The length counts the whole IP packet,
            // headers included.
            qos_ipt46(mangle({"-A", "FILTER_OUT", "-p", "tcp", "-m", "tcp", "--tcp-flags", token, token, "-m", "length",
                              "--length", "0:64", "-j", "CLASSIFY", "--set-class", "1:100"}));
        } else {
            vl_loginfo("qos", "svqos_pkts: \"%s\" is neither ICMP nor a TCP flag: skipped", token.c_str());
        }
    }
}

}  // namespace

void classify_traffic() {
    const std::string pkts = nvram_safe_get("svqos_pkts"), svcs = nvram_safe_get("svqos_svcs");
    const bool lan_shaped = nvram_match("wshaper_dev", "LAN"), wan_shaped = nvram_match("wshaper_dev", "WAN");
    std::string wan = safe_get_wan_face();
    // A WAN that is the bridge itself counts as none; the empty name makes wan_exists false and
    // switches off the WAN steps below.
    if (wan == "br0")
        wan.clear();
    const bool wan_exists = !wan.empty() && ifexists(wan.c_str());
    const std::string mark0 = qos_nfmark(0);

    for (const char *module : MARK_MODULES) insmod(module);
    // Traffic between ports of a bridge passes iptables only with these switches on, and LAN
    // shaping has to see it.
    if (lan_shaped) {
        for (const char *file : BRIDGE_NF_FILES) writeprocsysnet(file, "1");
        insmod("ebtables");
    }

    // Old filters go (a batch command each, not a shell line).
    if (wan_exists)
        tc_cmd({"filter", "del", "dev", wan}, TcCheck::Quiet);
    for (const char *dev : {"imq0", "imq1"}) tc_cmd({"filter", "del", "dev", dev}, TcCheck::Quiet);

    if (wan_shaped && wan_exists) {
        class_filters(wan);
        init_ackprio(wan.c_str());
    }
    class_filters("imq0");
    if (lan_shaped)
        class_filters("imq1");

    // The chains must exist before shape_clients and the rules below append to them; creating them
    // later would flush those rules away.
    create_chains(IpFamily::V4);
    if (qos_ipv6_on())
        create_chains(IpFamily::V6);

    if (wan_shaped && wan_exists)
        for (const char *chain : {"INPUT", "FORWARD"}) qos_feed(chain, FeedFrom::Iface, wan, 0);
    // With a client bridge or no WAN there is no interface to tell inside from outside, so all
    // arriving traffic goes to queue 1. Otherwise LAN shaping splits it: what arrives on the WAN
    // goes to queue 0, the rest to queue 1.
    if (lan_shaped && (count_wet_ifaces() > 0 || nvram_match("wan_proto", "disabled"))) {
        for (const char *chain : {"INPUT", "FORWARD"}) qos_feed(chain, FeedFrom::Any, "", 1);
    } else if (lan_shaped && wan_exists) {
        for (const char *chain : {"INPUT", "FORWARD"}) qos_feed(chain, FeedFrom::Iface, wan, 0);
        for (const char *chain : {"INPUT", "FORWARD"}) qos_feed(chain, FeedFrom::NotIface, wan, 1);
    }
    // Client rules come before the general service rules: a packet they mark no longer has mark 0
    // and so skips SVQOS_SVCS below.
    shape_clients();

    if (wan_exists && wan != "wwan0" && wanactive(get_wan_ipaddr().c_str()) &&
        (nvram_matchi("block_loopback", 0) || nvram_match("filter", "off")))
        mark_loopback(wan);
    // Setting mark 0 undoes a mark from a client rule, so OSPF packets still reach the service
    // rules through the mark 0 test further down.
    if (nvram_match("wk_mode", "ospf"))
        qos_ipt46(mangle({"-A", "FILTER_OUT", "-p", "ospf", "-j", "MARK", "--set-mark", mark0}));

    service_marks(svcs);

    qos_ipt46(mangle({"-A", "FILTER_IN", "-m", "mark", "--mark", mark0, "-j", "SVQOS_SVCS"}));
    // The save must stand after everything that marks and before RETURN, which ends the chain;
    // otherwise later packets of the connection would restore an outdated mark. FILTER_OUT closes
    // in the same order.
    qos_ipt46(mangle({"-A", "FILTER_IN", "-j", "CONNMARK", "--save-mark"}));
    qos_ipt46(mangle({"-A", "FILTER_IN", "-j", "RETURN"}));
    qos_ipt46(mangle({"-A", "FILTER_OUT", "-m", "mark", "--mark", mark0, "-j", "SVQOS_SVCS"}));
    qos_steer_marks();

    small_packets(pkts);

    qos_ipt46(mangle({"-A", "FILTER_OUT", "-j", "CONNMARK", "--save-mark"}));
    qos_ipt46(mangle({"-A", "FILTER_OUT", "-j", "RETURN"}));
    qos_ipt46(mangle({"-A", "SVQOS_SVCS", "-j", "RETURN"}));
}
