/*
 * Parses dotted IPv4 text into host-order numbers, does the mask arithmetic on those, and formats
 * results back to text. Text passes through ipv4_parse or parse_number before it is used, so bad
 * input ends as nullopt, false, -1, 0 or an empty string, depending on the function.
 */
#include "platform/utils/ipv4.h"

#include <charconv>

namespace {

bool parse_number(std::string_view s, long &out) {
    // Ten digits are enough for any 32-bit value; from_chars still reports overflow where long is
    // 32 bits wide.
    if (s.empty() || s.size() > 10)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::optional<uint32_t> ipv4_parse(std::string_view text) {
    uint32_t addr = 0;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        // The last octet runs to the end of the text, so a fifth part stays inside it and fails
        // the digit check.
        size_t dot = i < 3 ? text.find('.', pos) : text.size();
        if (dot == std::string_view::npos)
            return std::nullopt;
        std::string_view part = text.substr(pos, dot - pos);
        long v;
        // "0255" fails on length, while "010" is read as decimal 10.
        if (part.size() > 3 || !parse_number(part, v) || v > 255)
            return std::nullopt;
        addr = (addr << 8) | static_cast<uint32_t>(v);
        pos = dot + 1;
    }
    return addr;
}

std::string ipv4_format(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

bool sv_valid_ipaddr(std::string_view text) {
    return ipv4_parse(text).has_value();
}

bool sv_valid_range(std::string_view text, long low, long high) {
    long v;
    return parse_number(text, v) && v >= low && v <= high;
}

bool sv_valid_netmask(std::string_view text) {
    auto m = ipv4_parse(text);
    if (!m)
        return false;
    uint32_t inv = ~*m;
    return (inv & (inv + 1)) == 0;  // ones then zeros only
}

int get_single_ip(std::string_view addr, int idx) {
    auto a = ipv4_parse(addr);
    if (!a || idx < 0 || idx > 3)
        return -1;
    // Index 0 shifts by 24 and gives the first octet; index 3 shifts by 0.
    return static_cast<int>((*a >> (8 * (3 - idx))) & 255);
}

std::string get_complete_ip(std::string_view first, std::string_view second) {
    if (sv_valid_ipaddr(second))
        return std::string(second);
    auto a = ipv4_parse(first);
    if (!a || !sv_valid_range(second, 0, 255))
        return {};
    long last;
    // The range check above has already parsed this text, so last is sure to be set.
    parse_number(second, last);
    return ipv4_format((*a & 0xffffff00u) | static_cast<uint32_t>(last));
}

int getmask(std::string_view netmask) {
    if (!sv_valid_netmask(netmask))
        return 0;
    uint32_t m = *ipv4_parse(netmask);
    int bits = 0;
    while (m & 0x80000000u) {
        ++bits;
        m <<= 1;
    }
    return bits;
}

std::optional<Ipv4Net> ipv4_net(std::string_view addr, std::string_view netmask) {
    std::optional<uint32_t> a = ipv4_parse(addr);
    if (!a || !sv_valid_netmask(netmask))
        return std::nullopt;
    return Ipv4Net{*a, *ipv4_parse(netmask)};
}

bool ipv4_nets_overlap(const Ipv4Net &a, const Ipv4Net &b) {
    uint32_t common = a.mask & b.mask;  // the wider network's mask
    return (a.addr & common) == (b.addr & common);
}

std::string ipv4_net_text(const Ipv4Net &n) {
    return ipv4_format(n.addr & n.mask) + "/" + std::to_string(getmask(ipv4_format(n.mask)));
}

bool get_broadcast(std::string &ip, std::string_view netmask) {
    std::optional<Ipv4Net> net = ipv4_net(ip, netmask);
    if (!net) return false;
    ip = ipv4_format(net->addr | ~net->mask);
    return true;
}
