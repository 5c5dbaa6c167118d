// shape_clients: a class group, service filters and marks for each client
// of the per-client lists, by MAC address, by address and by interface.
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/qos/filters_list.h"
#include "platform/qos/qos.h"
#include "platform/qos/qos_ipt.h"
#include "platform/qos/qos_levels.h"
#include "platform/qos/qos_records.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/files.h"
#include "platform/wireless/radios.h"
#include "qos/client_records.h"
#include "qos/qos_internal.h"

namespace {

// Each client takes the next group of class numbers: 210 for the first, 220 for the second, 230
// for the third.
constexpr int FIRST_GROUP = 210;
constexpr int GROUP_STEP = 10;

constexpr const char *MAC_FILE = "/tmp/aqos_macs";
constexpr const char *IP_FILE = "/tmp/aqos_ips";

std::vector<std::string> mangle(std::vector<std::string> rule) {
    rule.insert(rule.begin(), {"-t", "mangle"});
    return rule;
}

// "-m mark --mark <mark0> -j MARK --set-mark <group default>": marks what no
// rule before classified.
std::vector<std::string> default_mark(int base) {
    // The default level's offset within a group is added to the group's base, so each client has a
    // default class of its own. The mark 0 test leaves packets alone that a service rule has
    // already marked.
    const int level = base + qos_level_of(QOS_DEFAULT_LEVEL)->sub;
    return {"-m", "mark", "--mark", qos_nfmark(0), "-j", "MARK", "--set-mark", qos_nfmark(level)};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A group has to end at or below QOS_LEVEL_MAX. Bases only grow, so once one does not fit no later
// one can, and the callers stop instead of skipping a single client.
bool group_fits(int base) {
    if (base + QOS_GROUP_SPAN <= QOS_LEVEL_MAX)
        return true;
    vl_loginfo("qos", "client group %d does not fit the marks: this and the following clients are not shaped", base);
    return false;
}

void add_classes(int base, const ClientLimits &l) {
    add_client_classes(base, l.up, l.down, l.lan, l.level);
}

// base is a reference so that the next list continues where this one ends: after two MAC clients
// (210 and 220) the first address gets 230. Clients left out for lack of room are not put in file
// either.
void shape_macs(const std::vector<ClientRecord> &macs, const std::vector<QosService> &svcs, int &base,
                std::string &file) {
    for (const ClientRecord &r : macs) {
        if (!group_fits(base))
            return;
        file += r.who + "\n";
        add_classes(base, r.limits);
        for (const QosService &s : svcs)
            add_client_mac_srvfilter(s.name.c_str(), s.proto.c_str(), s.port.c_str(), s.level, base, r.who.c_str());
        // Appended after the service filters, so it catches only what they left unmarked. It goes
        // into FILTER_IN alone because iptables can match a source MAC on arriving packets, not in
        // POSTROUTING.
        qos_ipt46(mangle(joined({"-A", "FILTER_IN", "-m", "mac", "--mac-source", r.who}, default_mark(base))));
        base += GROUP_STEP;
    }
}

void shape_ips(const std::vector<ClientRecord> &ips, const std::vector<QosService> &svcs, int &base,
               std::string &file) {
    for (const ClientRecord &r : ips) {
        if (!group_fits(base))
            return;
        file += r.who + "\n";
        add_classes(base, r.limits);
        for (const QosService &s : svcs)
            add_client_ip_srvfilter(s.name.c_str(), s.proto.c_str(), s.port.c_str(), s.level, base, r.who.c_str());
        // Four rules per client, since its address may be source or destination in either chain.
        // They are IPv4 only, as the record check accepts nothing else.
        for (const char *chain : {"FILTER_OUT", "FILTER_IN"})
            for (const char *dir : {"-s", "-d"})
                qos_ipt(IpFamily::V4, mangle(joined({"-A", chain, dir, r.who}, default_mark(base))));
        base += GROUP_STEP;
    }
}

struct DevChains {
    std::string in, out;
};

// For eth1 the names are FILTER_eth1_IN and FILTER_eth1_OUT; hooks, service filters and closing
// rules all find the chains through this function.
DevChains chains_of(const std::string &dev) {
    return {"FILTER_" + dev + "_IN", "FILTER_" + dev + "_OUT"};
}

bool bridged(const std::string &dev) {
    return nvram_nmatch("1", "%s_bridged", dev.c_str());
}

// A bridged port is taken down while its hooks change; the QoS start brings
// it up again (radios excepted: their daemons do that).
void take_down(const std::string &dev) {
    // A mac80211 radio stays up but is listed all the same; reup_shaped_ifaces skips it again, yet
    // the non-empty list still makes the routes be set. The list takes a name once, so calling
    // this twice for a port is harmless.
    if (!is_mac80211(dev.c_str()))
        eval_va("ifconfig", dev, "down");
    append_unique_word(qos_shaped_ifaces(), dev);
}

// The device's chains, its ingress feed (LAN side shaped) and its hooks.
void hook_dev(const std::string &dev) {
    const DevChains c = chains_of(dev);
    std::vector<IpFamily> families = {IpFamily::V4};
    if (qos_ipv6_on())
        families.push_back(IpFamily::V6);
    for (IpFamily f : families)
        for (const std::string &chain : {c.in, c.out})
            for (const char *op : {"-F", "-X", "-N"}) qos_ipt(f, mangle({op, chain}));
    const bool port = bridged(dev);
    if (nvram_match("wshaper_dev", "LAN")) {
        if (port)
            take_down(dev);
        for (const char *chain : {"INPUT", "FORWARD"})
            qos_feed(chain, port ? FeedFrom::BridgePort : FeedFrom::Iface, dev, 0);
    }
    std::vector<std::string> in_hook, out_hook;
    if (port) {
        take_down(dev);
        // For bridged packets iptables sees the bridge as the interface, so a plain -i or -o with
        // the port's name would not match; physdev looks at the port itself.
        in_hook = {"FILTER_IN", "-m", "physdev", "--physdev-in", dev, "-j", c.in};
        out_hook = {"FILTER_OUT", "-m", "physdev", "--physdev-is-bridged", "--physdev-out", dev, "-j", c.out};
    } else {
        in_hook = {"FILTER_IN", "-i", dev, "-j", c.in};
        out_hook = {"FILTER_OUT", "-o", dev, "-j", c.out};
    }
    // Delete and then append, so two records for one device still leave a single hook in each
    // chain.
    for (const char *op : {"-D", "-A"})
        for (const std::vector<std::string> *hook : {&in_hook, &out_hook})
            qos_ipt46(mangle(joined({op}, *hook)));
}

void dev_service_filters(const ClientRecord &r, const std::vector<QosService> &svcs, int base) {
    const DevChains c = chains_of(r.who);
    auto add = [&](const QosService &s) {
        for (const std::string &chain : {c.in, c.out})
            add_client_dev_srvfilter(s.name.c_str(), s.proto.c_str(), s.port.c_str(), s.level, base, chain.c_str());
    };
    // Without a named service every general service applies at its own level. With one, only that
    // service counts, at the record's level, and level 0 gives no filter at all.
    if (r.service.empty()) {
        for (const QosService &s : svcs) add(s);
        return;
    }
    if (r.limits.level == 0) {
        vl_loginfo("qos", "svqos_devs: %s names the service %s but no level: no service filter", r.who.c_str(),
                   r.service.c_str());
        return;
    }
    QosFilter *filters = get_filters_list();
    // The list ends at an entry without a name. The first entry of that name wins, and its ports
    // become a range, so 80 to 80 is written "80:80". An unknown name adds nothing.
    for (const QosFilter *f = filters; f->name; ++f)
        if (r.service == f->name) {
            add({f->name, QOS_FILTER_PROTOCOLS[f->proto], std::to_string(f->first) + ":" + std::to_string(f->last),
                 r.limits.level});
            break;
        }
    free_filters(filters);
}

void end_dev_chains(const ClientRecord &r, int base) {
    const DevChains c = chains_of(r.who);
    // A device with a named service gets no default mark, so its other traffic stays open to the
    // general service rules.
    if (r.service.empty())
        for (const char *op : {"-D", "-A"})
            for (const std::string &chain : {c.in, c.out}) qos_ipt46(mangle(joined({op, chain}, default_mark(base))));
    // RETURN must stay last. When a second record for the same device has added rules behind it,
    // the delete and append move it to the end again.
    for (const char *op : {"-D", "-A"})
        for (const std::string &chain : {c.in, c.out}) qos_ipt46(mangle({op, chain, "-j", "RETURN"}));
}

void shape_devs(const std::vector<ClientRecord> &devs, const std::vector<QosService> &svcs, int base) {
    // All hooks are made before any filter, because hook_dev flushes the device's chains and would
    // wipe the filters of an earlier record for the same device.
    for (const ClientRecord &r : devs) hook_dev(r.who);
    int b = base;
    for (const ClientRecord &r : devs) {
        if (!group_fits(b))
            break;
        add_classes(b, r.limits);
        dev_service_filters(r, svcs, b);
        b += GROUP_STEP;
    }
    // Counting starts over so that each record meets the same base as in the loop above. The limit
    // is tested directly here, as group_fits would log the same message twice.
    b = base;
    for (const ClientRecord &r : devs) {
        if (b + QOS_GROUP_SPAN > QOS_LEVEL_MAX)
            break;
        end_dev_chains(r, b);
        b += GROUP_STEP;
    }
}

}  // namespace

void shape_clients() {
    const std::vector<ClientRecord> macs = client_macs(), ips = client_ips(), devs = client_devs();
    // MAC clients come first, then addresses, then interfaces. The default marks need mark 0, so
    // in FILTER_IN a client listed by MAC and by address keeps the MAC group's default.
    const std::vector<QosService> svcs = qos_services(nvram_safe_get("svqos_svcs"), false);
    insmod("xt_physdev");
    int base = FIRST_GROUP;
    std::string mac_file, ip_file;
    shape_macs(macs, svcs, base, mac_file);
    shape_ips(ips, svcs, base, ip_file);
    shape_devs(devs, svcs, base);
    // Both files are written even without clients, so the lists of an earlier start do not linger.
    write_file_or_log("qos", "client list not written", MAC_FILE, mac_file);
    write_file_or_log("qos", "client list not written", IP_FILE, ip_file);
}
