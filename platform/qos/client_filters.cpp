// The service filters of client groups (add_client_*_srvfilter).
#include <set>
#include <string>
#include <vector>

#include "platform/qos/qos_filters.h"
#include "platform/qos/qos_ipt.h"
#include "platform/qos/qos_levels.h"
#include "platform/qos/qos_marks.h"
#include "platform/qos/qos_records.h"
#include "platform/qos/qos_values.h"
#include "platform/qos/service_matches.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"

namespace {

// A MAC or address client's traffic that is still unclassified enters its
// group's chain (one jump per way the client is recognised). There the
// service chain SVQOS_SVCS, which holds every service of `svqos_svcs`, marks
// it with the level of its service, and one rule per level turns that mark
// into the mark of the group's class of the level. So a client costs a few
// rules whatever the number of services, and its services are matched by
// the very rules that match everyone else's.
struct Jump {
    const char *chain;
    std::vector<std::string> who;
};

// The service as given, checked as the service list is; nullopt (logged) otherwise.
std::optional<QosService> service(const char *name, const char *proto, const char *port, int level) {
    return qos_service_of({name ? name : "", proto ? proto : "", port ? port : "", std::to_string(level)});
}

bool valid_chain(std::string_view chain) {
    return chain.size() <= 28 && qos_word(chain);
}

std::vector<IpFamily> families(bool ipv6) {
    if (ipv6)
        return {IpFamily::V4, IpFamily::V6};
    return {IpFamily::V4};
}

std::vector<std::string> if_unclassified(std::vector<std::string> rule, const std::vector<std::string> &tail) {
    static const std::string mark0 = qos_nfmark(0);
    rule.insert(rule.end(), {"-m", "mark", "--mark", mark0});
    rule.insert(rule.end(), tail.begin(), tail.end());
    return rule;
}

// "SVQOS_G<base>", made (emptied) with its jumps and its pass through the
// service chain at the group's first service filter of this build.
std::string group_chain(int base, const std::vector<Jump> &jumps, bool ipv6) {
    static std::set<int> made;
    const std::string chain = "SVQOS_G" + std::to_string(base);
    if (!made.insert(base).second)
        return chain;
    for (IpFamily f : families(ipv6)) {
        qos_ipt_queue_chain(f, chain);
        for (const Jump &j : jumps) {
            std::vector<std::string> rule = {"-A", j.chain};
            rule.insert(rule.end(), j.who.begin(), j.who.end());
            qos_ipt_queue(f, if_unclassified(rule, {"-j", chain}));
        }
        qos_ipt_queue(f, {"-A", chain, "-j", "SVQOS_SVCS"});
    }
    return chain;
}

// The level's mark becomes the group's: once per group and level.
void map_level(int base, const std::string &chain, int level, bool ipv6) {
    static std::set<std::pair<int, int>> mapped;
    if (!mapped.insert({base, level}).second)
        return;
    const std::string mark = qos_nfmark(base + qos_level_of(level)->sub);
    for (IpFamily f : families(ipv6))
        qos_ipt_queue(f, {"-A", chain, "-m", "mark", "--mark", qos_nfmark(level), "-j", "MARK", "--set-mark", mark});
}

// The service's rules in chain: plain port rules are queued for one load; a
// rule that needs a firmware extension runs on its own (it may be refused
// here) after the queued ones.
void add_rules(const QosService &svc, int base, const std::string &chain, bool ipv6) {
    const std::string mark = qos_nfmark(base + qos_level_of(svc.level)->sub);
    ServiceMatches m = qos_service_matches(svc);
    static std::set<std::string> loaded;  // once per build, not once per client
    if (!m.modules.empty() && loaded.insert(m.modules).second)
        insmod(m.modules.c_str());
    for (const std::vector<std::string> &match : m.rules) {
        std::vector<std::string> rule = {"-A", chain};
        rule.insert(rule.end(), match.begin(), match.end());
        rule = if_unclassified(rule, {"-j", "MARK", "--set-mark", mark});
        for (IpFamily f : families(ipv6)) {
            if (!qos_needs_extension(rule)) {
                qos_ipt_queue(f, rule);
                continue;
            }
            std::vector<std::string> args = {"-t", "mangle"};
            args.insert(args.end(), rule.begin(), rule.end());
            qos_ipt(f, args);
        }
    }
}

// A group whose levels all have marks.
bool group_fits(int base) {
    if (base >= 1 && base + QOS_GROUP_SPAN <= QOS_LEVEL_MAX)
        return true;
    vl_loginfo("qos", "client group %d does not fit the marks: no service filter", base);
    return false;
}

void refuse(const char *what, const char *value) {
    vl_loginfo("qos", "client service filter refused: %s \"%s\" is not one", what, value ? value : "");
}

}  // namespace

void add_client_mac_srvfilter(const char *name, const char *proto, const char *port, int level, int base,
                              const char *mac) {
    if (!mac || !valid_mac(mac))
        return refuse("MAC address", mac);
    if (!group_fits(base))
        return;
    if (std::optional<QosService> svc = service(name, proto, port, level)) {
        const bool ipv6 = qos_ipv6_on();
        map_level(base, group_chain(base, {{"FILTER_IN", {"-m", "mac", "--mac-source", mac}}}, ipv6), svc->level, ipv6);
    }
}

void add_client_ip_srvfilter(const char *name, const char *proto, const char *port, int level, int base,
                             const char *addr) {
    if (!addr || !qos_ipv4_net(addr))
        return refuse("IPv4 address or network", addr);
    if (!group_fits(base))
        return;
    if (std::optional<QosService> svc = service(name, proto, port, level)) {
        const std::vector<Jump> jumps = {
            {"FILTER_OUT", {"-s", addr}}, {"FILTER_OUT", {"-d", addr}}, {"FILTER_IN", {"-s", addr}}, {"FILTER_IN", {"-d", addr}}};
        map_level(base, group_chain(base, jumps, false), svc->level, false);
    }
}

void add_client_dev_srvfilter(const char *name, const char *proto, const char *port, int level, int base,
                              const char *chain) {
    if (!chain || !valid_chain(chain))
        return refuse("chain name", chain);
    if (!group_fits(base))
        return;
    if (std::optional<QosService> svc = service(name, proto, port, level))
        add_rules(*svc, base, chain, qos_ipv6_on());
}
