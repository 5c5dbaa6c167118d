// An IPv4 address range as the minimal list of CIDR blocks.
#include <cstdint>
#include <string>

#include "firewall/firewall.h"
#include "platform/utils/ipv4.h"

namespace {

// Splits an address range recursively along binary prefixes. range_to_cidrs parses both ends and
// hands them to cidr_cover, which emits a block when the range fills one exactly and otherwise
// halves it, appending blocks in ascending order.
void prefix_bounds(uint32_t addr, uint32_t &net, uint32_t &bcast, int q) {
    uint32_t host = q == 0 ? 0xffffffffu : (0xffffffffu >> q);
    net = addr & ~host;
    bcast = addr | host;
}

int common_prefix(uint32_t s, uint32_t e) {
    uint32_t diff = s ^ e;
    int p = 0;
    while (p < 32 && !(diff & (0x80000000u >> p)))
        ++p;
    return p;
}

void append_block(std::string &out, uint32_t addr, int len) {
    out += ipv4_format(addr);
    out += '/';
    out += std::to_string(len);
    out += ' ';
}

// Needs s <= e. For .10 to .20 the common prefix is 27, so the halves .0-.15 and .16-.31 are
// handled apart, giving .10/31 .12/30 .16/30 .20/32.
void cidr_cover(uint32_t s, uint32_t e, std::string &out) {
    int p = common_prefix(s, e);
    // Equal addresses give /32, an even-odd pair /31. Leaving here also keeps p + 1 at 31 or less,
    // so the shift in prefix_bounds stays defined.
    if (p >= 31) {
        append_block(out, s, p);
        return;
    }
    uint32_t n, b;
    prefix_bounds(s, n, b, p);
    if (s == n && e == b) {
        append_block(out, n, p);
        return;
    }
    uint32_t n1, b1, n2, b2;
    prefix_bounds(s, n1, b1, p + 1);
    if (s == b1)
        append_block(out, s, 32);
    else if (s == n1)
        append_block(out, n1, p + 1);
    else
        cidr_cover(s, b1, out);
    prefix_bounds(e, n2, b2, p + 1);
    if (e == n2)
        append_block(out, e, 32);
    else if (e == b2)
        append_block(out, n2, p + 1);
    else
        cidr_cover(n2, e, out);
}

}  // namespace

std::string range_to_cidrs(const char *first, const char *last) {
    auto s = ipv4_parse(first ? first : ""), e = ipv4_parse(last ? last : "");
    std::string out;
    // Unparsable or reversed ends yield an empty string.
    if (s && e && *s <= *e)
        cidr_cover(*s, *e, out);
    return out;
}
