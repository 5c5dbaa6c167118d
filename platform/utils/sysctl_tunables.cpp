// The list of tunables. A tunable the running kernel lacks (a module not
// loaded, a value only the first network namespace has) is simply a file
// that is not there: writers skip it.
#include "platform/utils/sysctl_tunables.h"

namespace {

// Each of these macros makes one row in the order dir, file, key. The key comes from joining
// adjacent string literals, so f must be a literal: NET_CORE("rmem_max") gives
// "net.core.rmem_max".
#define NET_CORE(f) {"/proc/sys/net/core", f, "net.core." f}
#define IPV4(f) {"/proc/sys/net/ipv4", f, "net.ipv4." f}
// The gc_thresh limits bound the whole neighbour table of an address family, so the kernel has
// them under "default" only, not per interface.
#define IPV4_NEIGH(f) {"/proc/sys/net/ipv4/neigh/default", f, "net.ipv4.neigh.default." f}
#define IPV6_NEIGH(f) {"/proc/sys/net/ipv6/neigh/default", f, "net.ipv6.neigh.default." f}
#define NETFILTER(f) {"/proc/sys/net/netfilter", f, "net.netfilter." f}

// Rows hold pointers to string literals, so what fn receives stays valid for the whole run. A row
// added here reaches every sysctl_apply call.
constexpr KernelTunable TUNABLES[] = {
    NET_CORE("somaxconn"),
    NET_CORE("netdev_max_backlog"),
    NET_CORE("rmem_default"),
    NET_CORE("rmem_max"),
    NET_CORE("wmem_default"),
    NET_CORE("wmem_max"),
    IPV4("tcp_syncookies"),
    IPV4("tcp_fin_timeout"),
    IPV4("tcp_keepalive_time"),
    IPV4("tcp_keepalive_intvl"),
    IPV4("tcp_keepalive_probes"),
    IPV4("tcp_max_syn_backlog"),
    IPV4("tcp_timestamps"),
    IPV4("tcp_sack"),
    IPV4("tcp_window_scaling"),
    IPV4("tcp_ecn"),
    IPV4("tcp_rmem"),
    IPV4("tcp_wmem"),
    IPV4("tcp_mtu_probing"),
    IPV4("tcp_fastopen"),
    IPV4("ip_local_port_range"),
    IPV4("ip_default_ttl"),
    IPV4("ip_no_pmtu_disc"),
    IPV4("icmp_echo_ignore_broadcasts"),
    IPV4("icmp_ignore_bogus_error_responses"),
    IPV4("icmp_ratelimit"),
    IPV4("igmp_max_memberships"),
    IPV4_NEIGH("gc_thresh1"),
    IPV4_NEIGH("gc_thresh2"),
    IPV4_NEIGH("gc_thresh3"),
    IPV6_NEIGH("gc_thresh1"),
    IPV6_NEIGH("gc_thresh2"),
    IPV6_NEIGH("gc_thresh3"),
    NETFILTER("nf_conntrack_acct"),
    NETFILTER("nf_conntrack_checksum"),
    NETFILTER("nf_conntrack_tcp_loose"),
    NETFILTER("nf_conntrack_tcp_timeout_syn_sent"),
    NETFILTER("nf_conntrack_tcp_timeout_syn_recv"),
    NETFILTER("nf_conntrack_tcp_timeout_fin_wait"),
    NETFILTER("nf_conntrack_tcp_timeout_close_wait"),
    NETFILTER("nf_conntrack_tcp_timeout_time_wait"),
    NETFILTER("nf_conntrack_udp_timeout_stream"),
    NETFILTER("nf_conntrack_icmp_timeout"),
    NETFILTER("nf_conntrack_generic_timeout"),
};

}  // namespace

// fn returns nothing, so it deals with its own failures and the walk goes on to the next row.
void sysctl_apply(int flag, void (*fn)(const char *, const char *, const char *, int)) {
    // The key goes before the file name here, unlike in the struct; as both are const char *, a
    // swap would still compile.
    for (const KernelTunable &t : TUNABLES) fn(t.dir, t.key, t.file, flag);
}
