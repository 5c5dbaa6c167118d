// Kernel TCP/IP tunables set at each firewall start, from the settings of
// the same name.
#include "firewall/firewall_start.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"

namespace {

// Copies a fixed table of settings into files under /proc/sys/net/, one write per row and in table
// order. Each row ties a settings key to its fallback value and its target file, so another
// tunable needs only another row.
struct Tunable {
    const char *key, *def, *file;  // file under /proc/sys/net/
};

// arp_ignore has two rows because conf/default only seeds interfaces created later, while conf/all
// also affects existing ones: the kernel takes the larger of the "all" and per-interface values.
constexpr Tunable TUNABLES[] = {
    {"net.core.netdev_max_backlog", "2048", "core/netdev_max_backlog"},
    {"net.ipv4.tcp_fin_timeout", "40", "ipv4/tcp_fin_timeout"},
    {"net.ipv4.tcp_keepalive_intvl", "30", "ipv4/tcp_keepalive_intvl"},
    {"net.ipv4.tcp_keepalive_probes", "5", "ipv4/tcp_keepalive_probes"},
    {"net.ipv4.tcp_keepalive_time", "120", "ipv4/tcp_keepalive_time"},
    {"net.ipv4.tcp_retries2", "5", "ipv4/tcp_retries2"},
    {"net.ipv4.tcp_syn_retries", "3", "ipv4/tcp_syn_retries"},
    {"net.ipv4.tcp_synack_retries", "3", "ipv4/tcp_synack_retries"},
    {"net.ipv4.tcp_tw_recycle", "0", "ipv4/tcp_tw_recycle"},
    {"net.ipv4.tcp_tw_reuse", "1", "ipv4/tcp_tw_reuse"},
    {"net.ipv4.icmp_ignore_bogus_error_responses", "1", "ipv4/icmp_ignore_bogus_error_responses"},
    {"net.ipv4.icmp_echo_ignore_broadcasts", "1", "ipv4/icmp_echo_ignore_broadcasts"},
    {"net.ipv4.tcp_rfc1337", "1", "ipv4/tcp_rfc1337"},
    {"net.ipv4.tcp_syncookies", "1", "ipv4/tcp_syncookies"},
    {"net.netfilter.nf_conntrack_checksum", "0", "netfilter/nf_conntrack_checksum"},
    {"net.ipv4.conf.default.arp_ignore", "1", "ipv4/conf/default/arp_ignore"},
    {"net.ipv4.conf.all.arp_ignore", "1", "ipv4/conf/all/arp_ignore"},
};

}  // namespace

void set_firewall_tunables() {
    // Values stay text from settings to file, with no range check here.
    for (const Tunable &t : TUNABLES)
        writeprocsysnet(t.file, nvram_default_get(t.key, t.def));
}
