/*
 * Turns hardware address text into six bytes and back, and reads or sets interface addresses
 * through one ioctl helper. Text enters through ether_atoe and leaves through ether_etoa, so the
 * output form does not depend on the separators that came in. The readers share read_hwaddr, which
 * checks the name and fetches the ifreq; set_hwaddr checks both arguments before a socket is
 * opened.
 */
#include "platform/utils/mac.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/utils/log.h"
#include "platform/utils/netnames.h"

namespace {

int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// step is the distance between digit pairs: 2 for bare digits, 3 with separators. The caller must
// have checked the length, because the text is indexed directly up to 5 * step + 1, which is 11 or
// 16.
std::optional<EtherAddr> parse_digits(std::string_view text, size_t step) {
    EtherAddr addr{};
    for (size_t i = 0; i < addr.size(); ++i) {
        int hi = hexval(text[i * step]), lo = hexval(text[i * step + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        addr[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return addr;
}

void shift(std::string &mac, int delta) {
    std::optional<EtherAddr> addr = ether_atoe(mac);
    if (!addr)
        return;
    unsigned long long value = 0;
    for (unsigned char b : *addr)
        value = value << 8 | b;
    // The six bytes act as one 48-bit number. A delta of -1 converts to 64 one bits, so adding it
    // subtracts one, and the mask drops what lies above 48 bits: 00:00:00:00:00:00 lowered gives
    // FF:FF:FF:FF:FF:FF.
    value = (value + static_cast<unsigned long long>(static_cast<long long>(delta))) & 0xffffffffffffULL;
    // Bytes are refilled from the last to the first, so 00:11:22:33:44:FF raised by one becomes
    // 00:11:22:33:45:00.
    for (int i = 5; i >= 0; --i, value >>= 8)
        (*addr)[i] = static_cast<unsigned char>(value & 0xff);
    mac = ether_etoa(*addr);
}

int hwaddr_ioctl(unsigned long request, ifreq &req) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    int rc = ioctl(sock, request, &req);
    // close may overwrite errno, which set_hwaddr needs for its log line.
    int saved = errno;
    close(sock);
    errno = saved;
    return rc;
}

}  // namespace

std::optional<EtherAddr> ether_atoe(std::string_view text) {
    if (text.size() == 12)
        return parse_digits(text, 2);
    if (text.size() != 17)
        return std::nullopt;
    char sep = text[2];
    if (sep != ':' && sep != '-')
        return std::nullopt;
    // Positions 2, 5, 8, 11 and 14 must hold the same separator, so a mix of ':' and '-' is
    // refused.
    for (size_t i = 2; i < text.size(); i += 3)
        if (text[i] != sep)
            return std::nullopt;
    return parse_digits(text, 3);
}

std::string ether_etoa(const EtherAddr &a) {
    // Seventeen characters and the terminating null.
    char text[18];
    snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

void MAC_ADD(std::string &mac) { shift(mac, 1); }
void MAC_SUB(std::string &mac) { shift(mac, -1); }

namespace {

std::optional<ifreq> read_hwaddr(const char *ifname) {
    if (!ifname || !valid_ifname(ifname))
        return std::nullopt;
    ifreq req{};
    strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
    if (hwaddr_ioctl(SIOCGIFHWADDR, req) != 0)
        return std::nullopt;
    return req;
}

EtherAddr bytes_of(const ifreq &req) {
    EtherAddr addr;
    memcpy(addr.data(), req.ifr_hwaddr.sa_data, addr.size());
    return addr;
}

}  // namespace

std::string get_hwaddr(const char *ifname) {
    std::optional<ifreq> req = read_hwaddr(ifname);
    // The address family is not checked here, unlike in get_ether_hwaddr, so an interface of
    // another type still yields its first six bytes as text.
    return req ? ether_etoa(bytes_of(*req)) : "";
}

std::optional<EtherAddr> get_ether_hwaddr(const char *ifname) {
    std::optional<ifreq> req = read_hwaddr(ifname);
    // The loopback, for one, reports ARPHRD_LOOPBACK and gives nullopt.
    if (!req || req->ifr_hwaddr.sa_family != ARPHRD_ETHER)
        return std::nullopt;
    return bytes_of(*req);
}

int set_hwaddr(const char *ifname, const char *mac) {
    std::optional<EtherAddr> addr = mac ? ether_atoe(mac) : std::nullopt;
    if (!ifname || !valid_ifname(ifname) || !addr) {
        vl_loginfo("hwaddr", "not setting \"%s\" on \"%s\"", mac ? mac : "", ifname ? ifname : "");
        return -1;
    }
    ifreq req{};
    strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
    // The kernel expects the family to match the device type, so this call suits Ethernet-type
    // interfaces.
    req.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    memcpy(req.ifr_hwaddr.sa_data, addr->data(), addr->size());
    if (hwaddr_ioctl(SIOCSIFHWADDR, req) == 0)
        return 0;
    vl_loginfo("hwaddr", "%s: cannot set %s: %s", ifname, mac, strerror(errno));
    return -1;
}
