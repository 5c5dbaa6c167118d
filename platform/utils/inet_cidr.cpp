/*
 * Converts between kernel address structures and prefix notation. Masks are built and counted in
 * host order, where the leading bits are the high ones, and return to network order on the way
 * out. The network and broadcast functions use the stored order as it is, since bitwise operations
 * give the same result in either.
 */
#include "platform/utils/inet_cidr.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/utils/ipv4.h"

namespace {

uint32_t host_order(in_addr a) { return ntohl(a.s_addr); }
in_addr from_host_order(uint32_t v) { return in_addr{htonl(v)}; }

// Zero is a case apart because shifting a 32-bit value by 32 is undefined; 24 gives 0xffffff00.
uint32_t mask_of_bits(long bits) { return bits == 0 ? 0 : ~uint32_t{0} << (32 - bits); }

int leading_ones(uint32_t mask) {
    int n = 0;
    while (n < 32 && (mask & (uint32_t{1} << (31 - n)))) ++n;
    return n;
}

}  // namespace

int inet_cidr_to_addr(const char *cidr, in_addr *addr, in_addr *netmask) {
    if (!cidr) return -EINVAL;
    std::string_view text(cidr);
    size_t slash = text.find('/');
    if (slash == std::string_view::npos) return -EINVAL;
    std::string_view bits = text.substr(slash + 1);
    // One or two digits: no sign, no padding ("/032").
    if (bits.empty() || bits.size() > 2 || !sv_valid_range(bits, 0, 32)) return -EINVAL;
    std::optional<uint32_t> a = ipv4_parse(text.substr(0, slash));
    if (!a) return -EINVAL;
    long n = 0;
    std::from_chars(bits.data(), bits.data() + bits.size(), n);
    // Written only after both parts have parsed, so a failure leaves the outputs untouched; either
    // pointer may be null.
    if (addr) *addr = from_host_order(*a);
    if (netmask) *netmask = from_host_order(mask_of_bits(n));
    return 0;
}

std::string inet_addr_to_cidr(in_addr addr, in_addr netmask) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return std::string(text) + "/" + std::to_string(leading_ones(host_order(netmask)));
}

bool inet_netmask_contiguous(in_addr netmask) {
    uint32_t m = host_order(netmask);
    return m == mask_of_bits(leading_ones(m));
}

in_addr inet_netaddr_of(in_addr addr, in_addr netmask) { return in_addr{addr.s_addr & netmask.s_addr}; }

in_addr inet_bcastaddr_of(in_addr netaddr, in_addr netmask) { return in_addr{netaddr.s_addr | ~netmask.s_addr}; }
