/*
 * Adds and deletes IPv4 routes with one rtnetlink request per call. Both public functions go
 * through change, which validates the texts, fills the fixed headers and appends attributes behind
 * them; talk then sends the message and waits for the kernel's answer. The header's nlmsg_len
 * serves as the write position, so it must be set before the first add_attr.
 */
#include "platform/utils/route.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"

namespace {

// attrs is the room for the attributes behind route. change adds at most four, each 4 bytes of
// header and 4 of data, so 32 bytes are used.
struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    char attrs[128];
};

// Writes the attribute at the aligned end of the message, then lengthens the message by its padded
// size. After the 28 bytes of the two headers, a first 4-byte value takes offsets 28 to 35 and
// leaves nlmsg_len at 36.
void add_attr(RouteRequest &req, unsigned short type, const void *data, size_t len) {
    rtattr *attr = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(&req) + NLMSG_ALIGN(req.header.nlmsg_len));
    attr->rta_type = type;
    attr->rta_len = static_cast<unsigned short>(RTA_LENGTH(len));
    memcpy(RTA_DATA(attr), data, len);
    req.header.nlmsg_len = NLMSG_ALIGN(req.header.nlmsg_len) + RTA_ALIGN(attr->rta_len);
}

std::optional<in_addr_t> address(const char *text) {
    const char *t = text ? text : "0.0.0.0";
    in_addr addr{};
    if (!sv_valid_ipaddr(t) || inet_pton(AF_INET, t, &addr) != 1)
        return std::nullopt;
    return addr.s_addr;
}

// Sends one request and reads the kernel's acknowledgement: 0 or -errno.
int talk(RouteRequest &req) {
    int sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (sock < 0)
        return -errno;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // This value stays when the receive fails or the reply is too short or of another type.
    int rc = -EIO;
    if (sendto(sock, &req, req.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
        rc = -errno;
    } else {
        char reply[1024];
        ssize_t n = recv(sock, reply, sizeof reply, 0);
        nlmsghdr *h = reinterpret_cast<nlmsghdr *>(reply);
        // Success also arrives as an NLMSG_ERROR message, with error 0; a failure carries a
        // negative errno.
        if (n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) && h->nlmsg_type == NLMSG_ERROR)
            rc = reinterpret_cast<nlmsgerr *>(NLMSG_DATA(h))->error;
    }
    close(sock);
    return rc;
}

int change(int type, const char *ifname, int metric, const char *dst, const char *gw, const char *netmask) {
    const char *what = type == RTM_NEWROUTE ? "add" : "delete";
    std::optional<in_addr_t> to = address(dst), via = address(gw), mask = address(netmask);
    const char *mask_text = netmask ? netmask : "0.0.0.0";
    if (!to || !via || !mask || !sv_valid_netmask(mask_text) || (ifname && !valid_ifname(ifname))) {
        vl_loginfo("route", "%s: bad route %s/%s via %s dev %s", what, dst ? dst : "default", mask_text,
                   gw ? gw : "-", ifname ? ifname : "-");
        return -1;
    }
    RouteRequest req{};
    req.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    req.header.nlmsg_type = static_cast<unsigned short>(type);
    // NLM_F_EXCL makes adding a route that already exists fail instead of changing it.
    req.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | (type == RTM_NEWROUTE ? NLM_F_CREATE | NLM_F_EXCL : 0);
    req.route.rtm_family = AF_INET;
    req.route.rtm_dst_len = static_cast<unsigned char>(getmask(mask_text));
    req.route.rtm_table = RT_TABLE_MAIN;
    if (type == RTM_NEWROUTE) {
        req.route.rtm_protocol = RTPROT_BOOT;
        req.route.rtm_scope = *via ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
        req.route.rtm_type = RTN_UNICAST;
    } else {
        req.route.rtm_scope = RT_SCOPE_NOWHERE;  // any scope matches
    }
    in_addr_t net = *to & *mask;
    add_attr(req, RTA_DST, &net, sizeof net);
    if (*via)
        add_attr(req, RTA_GATEWAY, &*via, sizeof *via);
    if (ifname) {
        unsigned int index = if_nametoindex(ifname);
        if (index == 0) {
            vl_loginfo("route", "%s: no interface %s", what, ifname);
            return -1;
        }
        add_attr(req, RTA_OIF, &index, sizeof index);
    }
    if (metric > 0) {
        unsigned int priority = static_cast<unsigned int>(metric);
        add_attr(req, RTA_PRIORITY, &priority, sizeof priority);
    }
    int rc = talk(req);
    if (rc == 0)
        return 0;
    // A failed delete is not logged, since it is the normal end for a caller that loops on
    // route_del.
    if (type == RTM_NEWROUTE)
        vl_loginfo("route", "add %s/%s via %s dev %s: %s", dst ? dst : "default", mask_text, gw ? gw : "-",
                   ifname ? ifname : "-", strerror(-rc));
    return -1;
}

}  // namespace

int route_add(const char *ifname, int metric, const char *dst, const char *gw, const char *netmask) {
    return change(RTM_NEWROUTE, ifname, metric, dst, gw, netmask);
}

int route_del(const char *ifname, int metric, const char *dst, const char *gw, const char *netmask) {
    return change(RTM_DELROUTE, ifname, metric, dst, gw, netmask);
}
