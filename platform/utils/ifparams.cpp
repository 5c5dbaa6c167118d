/*
 * Each operation puts a name into an ifreq, sends it through request on a socket of its own, and
 * reads the answer from the same structure. The IPv4 readers share address_of, and
 * get_ipfrominterface joins two such reads into one text.
 */
#include "platform/utils/ifparams.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/utils/inet_cidr.h"

namespace {

// One request on a fresh datagram socket; errno survives the close.
int request(const char *ifname, unsigned long what, ifreq &req) {
    // A name of IFNAMSIZ bytes or more is refused rather than cut, since a shortened name could
    // match another interface.
    if (!ifname || strlen(ifname) >= IFNAMSIZ) {
        errno = EINVAL;
        return -1;
    }
    // Callers pass a zeroed ifreq, so the last byte of the name field stays the terminator.
    strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    int rc = ioctl(sock, what, &req);
    int saved = errno;
    close(sock);
    errno = saved;
    return rc;
}

std::string address_of(const char *ifname, unsigned long what) {
    ifreq req{};
    if (request(ifname, what, req) != 0)
        return {};
    // These members share a union in ifreq, and the request code decides which one is read.
    const sockaddr *sa = what == SIOCGIFDSTADDR   ? &req.ifr_dstaddr
                         : what == SIOCGIFNETMASK ? &req.ifr_netmask
                                                  : &req.ifr_addr;
    const auto *sin = reinterpret_cast<const sockaddr_in *>(sa);
    char text[INET_ADDRSTRLEN] = "";
    return inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) ? text : "";
}

}  // namespace

int set_mtu(const char *ifname, int mtu) {
    ifreq req{};
    req.ifr_mtu = mtu;
    return request(ifname, SIOCSIFMTU, req);
}

std::string get_ifaddr4(const char *ifname) { return address_of(ifname, SIOCGIFADDR); }
std::string get_ifpeer4(const char *ifname) { return address_of(ifname, SIOCGIFDSTADDR); }

std::string get_ipfrominterface(const char *ifname) {
    std::string addr = get_ifaddr4(ifname), mask = address_of(ifname, SIOCGIFNETMASK);
    in_addr a{}, m{};
    // A failed read left an empty text, which does not parse, so a missing address or mask ends
    // here.
    if (inet_pton(AF_INET, addr.c_str(), &a) != 1 || inet_pton(AF_INET, mask.c_str(), &m) != 1) return {};
    return inet_addr_to_cidr(a, m);
}
