/*
 * Turns the settings of one level into u32 filters that read packet headers instead of marks.
 * qos_header_filters picks the address family and the services of the level; port_filters splits
 * each port range into value/mask blocks and queues a filter per block, protocol and direction.
 * Level 100 adds the small-packet filters, and every filter goes through one helper to tc_cmd.
 */
#include "platform/qos/header_filters.h"

#include <string>

#include "platform/nvram/nvram.h"
#include "platform/qos/qos_build.h"
#include "platform/qos/qos_records.h"
#include "platform/qos/qos_values.h"
#include "platform/qos/tc_batch.h"
#include "platform/utils/strings.h"

namespace {

// The words u32 uses for one address family.
struct Family {
    const char *proto;  // filter protocol
    const char *match;  // "ip" / "ip6" selector
    const char *icmp;   // ICMP protocol number
};
constexpr Family IPV4 = {"ip", "ip", "1"};
constexpr Family IPV6 = {"ipv6", "ip6", "58"};

// TCP flags of `svqos_pkts` and their bits.
struct TcpFlag {
    const char *name;
    const char *bit;
};
constexpr TcpFlag TCP_FLAGS[] = {{"FIN", "0x01"}, {"SYN", "0x02"}, {"RST", "0x04"},
                                 {"PSH", "0x08"}, {"ACK", "0x10"}, {"URG", "0x20"}};

std::string hex(unsigned v) {
    return vl_sprintf("0x%04x", v);
}

void filter(const char *dev, const Family &f, const char *prio, const std::vector<std::string> &matches, int level) {
    std::vector<std::string> w = {"filter", "add", "dev", dev, "parent", "1:", "protocol", f.proto, "prio", prio, "u32"};
    w.insert(w.end(), matches.begin(), matches.end());
    w.insert(w.end(), {"flowid", qos_classid(level)});
    tc_cmd(w);
}

// A service whose port text gives no range gets no filter here. The count multiplies: a range of 4
// blocks for both protocols makes 4 * 2 * 2 = 16 filters.
void port_filters(const char *dev, const Family &f, const char *prio, const QosService &svc) {
    std::optional<std::pair<int, int>> ports = qos_port_range(svc.port);
    if (!ports)
        return;
    for (const char *number : {qos_proto_udp(svc.proto) ? "17" : nullptr, qos_proto_tcp(svc.proto) ? "6" : nullptr}) {
        if (!number)
            continue;
        for (auto [value, mask] : qos_port_blocks(ports->first, ports->second))
            for (const char *dir : {"dport", "sport"})
                filter(dev, f, prio,
                       {"match", f.match, "protocol", number, "0xff", "match", f.match, dir, hex(value), hex(mask)},
                       svc.level);
    }
}

void small_packet_filters(const char *dev, const Family &f, const char *prio) {
    for (const std::string &token : foreach_words(nvram_safe_get("svqos_pkts"), "| ")) {
        if (token == "ICMP") {
            filter(dev, f, prio, {"match", f.match, "protocol", f.icmp, "0xff"}, 100);
            continue;
        }
        const TcpFlag *flag = nullptr;
        for (const TcpFlag &t : TCP_FLAGS)
            if (token == t.name)
                flag = &t;
        if (!flag)
            continue;  // the classification logs it
        // Compared by address, which works because f always refers to one of the two constants.
        // The flag filters use IPv4 offsets: byte 33 is the TCP flags byte only after a 20-byte
        // header (20 + 13), hence the test for header length 5. The flag's bit is both value and
        // mask, so other flags may be set too.
        if (&f == &IPV4)  // header without options, total length under 64
            filter(dev, f, prio,
                   {"match", "ip", "protocol", "6", "0xff", "match", "u8", "0x05", "0x0f", "at", "0", "match", "u16",
                    "0x0000", "0xffc0", "at", "2", "match", "u8", flag->bit, flag->bit, "at", "33"},
                   100);
    }
}

}  // namespace

// Greedy split: each block is the largest power of two that starts aligned at the current port and
// does not pass last. 6881..6889 gives 6881/0xffff, 6882/0xfffe, 6884/0xfffc and 6888/0xfffe. An
// empty range (first above last) gives no blocks.
std::vector<std::pair<unsigned, unsigned>> qos_port_blocks(int first, int last) {
    std::vector<std::pair<unsigned, unsigned>> blocks;
    long at = first;
    while (at <= last) {
        long size = 1;
        while (size < 65536 && at % (size * 2) == 0 && at + size * 2 - 1 <= last) size *= 2;
        // A block of 65536 ports, from 0..65535, gets mask 0 and so matches every port.
        blocks.emplace_back(static_cast<unsigned>(at), static_cast<unsigned>(0xffff & ~(size - 1)));
        at += size;
    }
    return blocks;
}

void qos_header_filters(const char *dev, const char *proto, const char *prio, int level) {
    // Any text other than "ipv6" is handled as IPv4; proto must not be null.
    const Family &f = std::string(proto) == "ipv6" ? IPV6 : IPV4;
    for (const QosService &svc : qos_services(nvram_safe_get("svqos_svcs"), false))
        if (svc.level == level)
            port_filters(dev, f, prio, svc);
    if (level == 100)
        small_packet_filters(dev, f, prio);
}
