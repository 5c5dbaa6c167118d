// ifconfig through SIOCSIFFLAGS, SIOCSIFADDR and SIOCSIFNETMASK.
//
// Flags: 0 takes the interface down and leaves its other flags alone; a
// non-zero word sets its bits, and IFF_ALLMULTI follows the word (so IFUP
// after IFUP_ALLMULTI clears it). Flags the word does not speak of (NOARP,
// POINTOPOINT, PROMISC, ...) are kept as they are.
#include "platform/utils/netif.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/utils/log.h"

namespace {

bool parse_ipv4(const char *text, sockaddr &out) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    if (inet_pton(AF_INET, text, &sin.sin_addr) != 1)
        return false;
    memcpy(&out, &sin, sizeof sin);
    return true;
}

short new_flags(short current, int flags) {
    if (flags == 0)
        return static_cast<short>(current & ~IFF_UP);
    return static_cast<short>((current & ~IFF_ALLMULTI) | flags);
}

int fail(const char *name, const char *what) {
    vl_loginfo("ifconfig", "%s: %s: %s", name, what, strerror(errno));
    return -1;
}

int set_address(int sock, const char *name, unsigned long request, const char *what, ifreq &req) {
    strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    return ioctl(sock, request, &req) == 0 ? 0 : fail(name, what);
}

}  // namespace

int ifconfig(const char *name, int flags, const char *addr, const char *netmask) {
    if (!name || strlen(name) >= IFNAMSIZ)
        return -1;
    ifreq addr_req{}, mask_req{};
    // Checked before anything changes: a bad address leaves the interface as it was.
    if ((addr && !parse_ipv4(addr, addr_req.ifr_addr)) ||
        (netmask && !parse_ipv4(netmask, mask_req.ifr_netmask))) {
        vl_loginfo("ifconfig", "%s: bad address %s/%s", name, addr ? addr : "-", netmask ? netmask : "-");
        return -1;
    }
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return fail(name, "socket");
    int rc = 0;
    ifreq req{};
    strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(sock, SIOCGIFFLAGS, &req) != 0) {
        rc = fail(name, "SIOCGIFFLAGS");
    } else {
        req.ifr_flags = new_flags(req.ifr_flags, flags);
        if (ioctl(sock, SIOCSIFFLAGS, &req) != 0)
            rc = fail(name, "SIOCSIFFLAGS");
    }
    if (rc == 0 && addr)
        rc = set_address(sock, name, SIOCSIFADDR, "SIOCSIFADDR", addr_req);
    if (rc == 0 && netmask)
        rc = set_address(sock, name, SIOCSIFNETMASK, "SIOCSIFNETMASK", mask_req);
    close(sock);
    return rc;
}
