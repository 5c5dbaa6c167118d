// The mangle rules of one QoS build.
//
// The classification's own commands run one by one as argument vectors, in
// their order (`qos_ipt`): they delete before they add, and a delete that
// finds nothing must not stop the rest. The many plain appends the library
// makes itself (client service filters, CLASSIFY rules) are queued instead
// and loaded by one `iptables-restore --noflush` each time the next argument
// vector is due (or at `qos_ipt_flush`), so the order of all rules stays the
// order of the calls.
#pragma once

#include <string>
#include <vector>

enum class IpFamily { V4, V6 };

inline constexpr const char *QOS_IPT_BATCH = "/tmp/.qos_ipt";
inline constexpr const char *QOS_IP6T_BATCH = "/tmp/.qos_ip6t";

// True when IPv6 rules are wanted too ("IPv6 as well": `ipv6_enable` is 1).
bool qos_ipv6_on();
// Loads the queued appends, then runs (iptables or ip6tables, args...).
// Deletes and flushes ("-D", "-F", "-X") run with their output discarded:
// finding nothing is the usual case.
void qos_ipt(IpFamily family, const std::vector<std::string> &args);
// The same for IPv4, then for IPv6 when qos_ipv6_on().
void qos_ipt46(const std::vector<std::string> &args);
// Queues the mangle rule ("-A", CHAIN, ...) for the next load. A rule with a
// word that is empty or holds a blank, quote or control character is refused
// with a log line; false then.
bool qos_ipt_queue(IpFamily family, std::vector<std::string> rule);
// Queues the declaration of a mangle chain (made, or emptied when it
// exists), loaded before the queued rules.
bool qos_ipt_queue_chain(IpFamily family, const std::string &chain);
// Loads what is queued. When the loader refuses the batch, each rule of it
// runs on its own and the ones refused are logged.
void qos_ipt_flush();
