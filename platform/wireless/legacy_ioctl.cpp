/*
 * Hands a caller's buffer to a wireless driver through an iwreq; the datagram socket only carries
 * the ioctl.
 */
#include "platform/wireless/legacy_ioctl.h"

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/utils/netnames.h"

int do80211priv(const char *ifname, int op, void *buf, size_t len) {
    // The request's length field has 16 bits, so a larger len would be cut.
    if (!valid_ifname(ifname) || len > 0xffff) return -1;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    iwreq req{};
    strncpy(req.ifr_name, ifname, sizeof req.ifr_name - 1);
    req.u.data.pointer = buf;
    req.u.data.length = static_cast<uint16_t>(len);
    const int rc = ioctl(fd, op, &req);
    close(fd);
    if (rc < 0) return -1;
    return req.u.data.length <= len ? req.u.data.length : static_cast<int>(len);
}
