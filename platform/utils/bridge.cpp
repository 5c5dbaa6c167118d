/*
 * Changes kernel bridges by two routes: ioctls create and delete bridges and add or remove ports,
 * while writes to sysfs files set their values. Shared helpers check the names, do the work and
 * log a failure, so most public functions only choose a request or an attribute. Port values are
 * written only after sysfs shows the port to be in the named bridge. No state is kept between
 * calls.
 */
#include "platform/utils/bridge.h"

#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/log.h"
#include "platform/utils/netif.h"
#include "platform/utils/netnames.h"

namespace {

constexpr const char *FACILITY = "bridge";

bool check_name(const char *name) {
    if (name && valid_ifname(name))
        return true;
    vl_loginfo(FACILITY, "bad interface name \"%s\"", name ? name : "");
    return false;
}

// One bridge ioctl on a fresh socket; errno is kept for the caller.
int bridge_ioctl(unsigned long request, void *arg) {
    // Bridge requests are not tied to a protocol, so a local socket serves and no IP address is
    // needed.
    int sock = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    int rc = ioctl(sock, request, arg);
    // close may overwrite errno, which refused puts in the log and br_add_bridge compares with
    // EEXIST.
    int saved = errno;
    close(sock);
    errno = saved;
    return rc;
}

// Reads errno, so it has to be called before anything else can change it. It returns -1 so that
// callers can return its result directly.
int refused(const char *what, const char *br, const char *port) {
    vl_loginfo(FACILITY, "%s %s%s%s: %s", what, br, port ? " " : "", port ? port : "", strerror(errno));
    return -1;
}

int port_ioctl(unsigned long request, const char *br, const char *port, const char *what) {
    if (!check_name(br) || !check_name(port))
        return -1;
    ifreq req{};
    // The request starts zeroed and the copy stops one byte short, so the name stays terminated.
    strncpy(req.ifr_name, br, IFNAMSIZ - 1);
    // The request carries the bridge by name but the port by index; index 0 means there is no such
    // interface.
    req.ifr_ifindex = static_cast<int>(if_nametoindex(port));
    if (req.ifr_ifindex == 0)
        return refused(what, br, port);
    return bridge_ioctl(request, &req) == 0 ? 0 : refused(what, br, port);
}

int write_attr(const std::string &path, long value, const char *br, const char *port) {
    if (writeproc(path.c_str(), std::to_string(value).c_str()) == 0)
        return 0;
    vl_loginfo(FACILITY, "cannot set %s to %ld (%s%s%s)", path.c_str(), value, br, port ? " " : "",
               port ? port : "");
    return -1;
}

int set_bridge_attr(const char *br, const char *attr, long value) {
    if (!check_name(br))
        return -1;
    return write_attr(std::string("/sys/class/net/") + br + "/bridge/" + attr, value, br, nullptr);
}

int set_port_attr(const char *br, const char *port, const char *attr, long value) {
    if (!check_name(br) || !check_name(port))
        return -1;
    // The brport directory exists for a port of whichever bridge; without this check the value
    // would reach a port that belongs to another one.
    if (br_port_master(port) != br) {
        vl_loginfo(FACILITY, "%s is not a port of %s", port, br);
        return -1;
    }
    return write_attr(std::string("/sys/class/net/") + port + "/brport/" + attr, value, br, port);
}

// Bridge times are kept by the kernel in hundredths of a second.
long centiseconds(int seconds) { return static_cast<long>(seconds) * 100; }

}  // namespace

int br_add_bridge(const char *br) {
    if (!check_name(br))
        return -1;
    char name[IFNAMSIZ] = {};  // SIOCBRADDBR and SIOCBRDELBR take the name itself
    strncpy(name, br, IFNAMSIZ - 1);
    // EEXIST alone does not prove success, as an ordinary interface may have the name; isbridge
    // tells the two apart.
    if (bridge_ioctl(SIOCBRADDBR, name) == 0 || (errno == EEXIST && isbridge(br)))
        return 0;
    return refused("add bridge", br, nullptr);
}

int br_del_bridge(const char *br) {
    if (!check_name(br))
        return -1;
    ifconfig(br, 0, nullptr, nullptr);  // the kernel deletes only a bridge that is down
    char name[IFNAMSIZ] = {};
    strncpy(name, br, IFNAMSIZ - 1);
    return bridge_ioctl(SIOCBRDELBR, name) == 0 ? 0 : refused("delete bridge", br, nullptr);
}

int br_add_interface(const char *br, const char *port) {
    // Asked first because the kernel refuses to add a port that is already in a bridge. A port of
    // a different bridge still goes on to the ioctl and its refusal. The null test on br also
    // guards the comparison with a std::string.
    if (port && br && valid_ifname(port) && br_port_master(port) == br)
        return 0;
    return port_ioctl(SIOCBRADDIF, br, port, "add port");
}

int br_del_interface(const char *br, const char *port) {
    return port_ioctl(SIOCBRDELIF, br, port, "remove port");
}

// Any non-zero value is written as 1.
int br_set_stp_state(const char *br, int on) { return set_bridge_attr(br, "stp_state", on ? 1 : 0); }

// The attribute takes hundredths of a second, so 20 seconds are written as 2000.
int br_set_bridge_max_age(const char *br, int seconds) {
    return set_bridge_attr(br, "max_age", centiseconds(seconds));
}

int br_set_bridge_forward_delay(const char *br, int seconds) {
    return set_bridge_attr(br, "forward_delay", centiseconds(seconds));
}

int br_set_bridge_prio(const char *br, int prio) { return set_bridge_attr(br, "priority", prio); }

int br_set_port_prio(const char *br, const char *port, int prio) {
    return set_port_attr(br, port, "priority", prio);
}

int br_set_port_hairpin(const char *br, const char *port, int on) {
    return set_port_attr(br, port, "hairpin_mode", on ? 1 : 0);
}

int br_set_path_cost(const char *br, const char *port, int cost) {
    return set_port_attr(br, port, "path_cost", cost);
}

// Changes nothing in the kernel: for on=1 it only confirms that the port is a member.
int br_set_port_stp(const char *br, const char *port, int on) {
    if (!check_name(br) || !check_name(port))
        return -1;
    if (br_port_master(port) != br) {
        vl_loginfo(FACILITY, "%s is not a port of %s", port, br);
        return -1;
    }
    if (on)
        return 0;
    vl_loginfo(FACILITY, "%s %s: this kernel cannot leave a port out of the spanning tree", br, port);
    return -1;
}

// The name is the last part of the link's target: one ending in "/br0" gives "br0". An interface
// outside a bridge has no such link and gives "".
std::string br_port_master(const char *port) {
    if (!port || !valid_ifname(port))
        return "";
    std::string link = std::string("/sys/class/net/") + port + "/brport/bridge";
    char target[PATH_MAX];
    // readlink does not terminate its result, so one byte is held back for the zero.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return "";
    target[n] = '\0';
    const char *slash = strrchr(target, '/');
    return slash ? slash + 1 : target;
}
