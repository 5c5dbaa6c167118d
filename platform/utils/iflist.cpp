/*
 * Answers questions about network interfaces from settings, sysfs and one socket query. The list
 * functions filter and join the names from net_interface_names, while the others look at a single
 * interface. Those that build a sysfs path check the name with valid_ifname first, and an unusable
 * name yields the fallback, false or an empty string.
 */
#include "platform/utils/iflist.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/ifnames.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace {

// Callers check ifname beforehand, since it goes into the path as it is.
std::string sysfs_path(const char *ifname, const char *below) {
    return std::string("/sys/class/net/") + ifname + "/" + below;
}

// The configured number, else the kernel's current one, else the fallback.
std::string configured_number(const char *ifname, const char *key_suffix, const char *sysfs_attr,
                              long low, long high, const char *fallback) {
    if (!ifname || !valid_ifname(ifname))
        return fallback;
    std::string key = std::string(ifname) + key_suffix;
    std::string_view value = nvram_safe_get(key.c_str());
    // A setting outside the range is passed over as if unset: an MTU of "50" is below 68, so the
    // kernel's current value is used.
    if (sv_valid_range(value, low, high))
        return std::string(value);
    std::string path = sysfs_path(ifname, sysfs_attr);
    if (std::optional<std::string> current = read_file(path.c_str())) {
        std::string_view text = *current;
        // Sysfs ends its values with a newline, which would fail the number check.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.remove_suffix(1);
        // The kernel's own value is not held to low and high: an MTU of 65536, as loopback
        // commonly has, is returned although a setting may reach only 65535.
        if (sv_valid_range(text, 0, 1 << 30))
            return std::string(text);
    }
    return fallback;
}

}  // namespace

std::string getIfList(const char *prefix) {
    // A null prefix becomes the empty one, which every name starts with.
    std::string_view want = prefix ? prefix : "";
    std::string list;
    for (const std::string &name : net_interface_names()) {
        if (!name.starts_with(want))
            continue;
        if (!list.empty())
            list += ' ';
        list += name;
    }
    return list;
}

std::string getIfLists() { return getIfList(nullptr); }

std::string getIfListB(const char *prefix, bool bridges_only, bool index_order, bool skip_loopback) {
    std::string_view want = prefix ? prefix : "";
    std::vector<std::string> names;
    for (const std::string &name : net_interface_names()) {
        if (!name.starts_with(want) || (bridges_only && !isbridge(name.c_str())))
            continue;
        if (skip_loopback && name == "lo")
            continue;
        names.push_back(name);
    }
    // Sorting is by bytes, so "eth10" comes before "eth2"; with index_order the names stay in the
    // order net_interface_names gave.
    if (!index_order)
        std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string &name : names) strspcattach(list, name);
    return list;
}

std::string getMTU(const char *ifname) {
    return configured_number(ifname, "_mtu", "mtu", 68, 65535, "1500");
}

std::string getTXQ(const char *ifname) {
    return configured_number(ifname, "_txq", "tx_queue_len", 0, 100000, "1000");
}

bool ifisup(const char *ifname) {
    if (!ifname || !valid_ifname(ifname))
        return false;
    std::optional<std::string> flags = read_file(sysfs_path(ifname, "flags").c_str());
    // The file holds a hexadecimal number such as "0x1003"; its lowest bit is set, so that
    // interface is up. This is the administrative state and does not tell whether a cable is
    // connected.
    return flags && (strtoul(flags->c_str(), nullptr, 16) & 1) != 0;  // IFF_UP
}

bool isbridge(const char *ifname) {
    // The kernel gives only bridge devices a "bridge" entry in their sysfs folder.
    return ifname && valid_ifname(ifname) && f_exists(sysfs_path(ifname, "bridge").c_str());
}

bool is_routed_iface(const char *ifname) {
    // A bridge counts as routed whatever its own setting says; another interface needs its
    // "_bridged" setting to be "0".
    return nvram_nmatch("0", "%s_bridged", ifname) || isbridge(ifname);
}

bool isvlan(const char *ifname) {
    if (!ifname || !valid_ifname(ifname))
        return false;
    std::optional<std::string> uevent = read_file(sysfs_path(ifname, "uevent").c_str());
    // The newline in the search text makes the type match to its end, so a longer type that merely
    // begins with "vlan" is not taken for one.
    return uevent && uevent->find("DEVTYPE=vlan\n") != std::string::npos;
}

std::string osl_ifaddr(const char *ifname) {
    if (!ifname || !valid_ifname(ifname))
        return "";
    ifreq req{};
    // Copying one byte less than the field holds keeps the final null of the zeroed request.
    strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
    req.ifr_addr.sa_family = AF_INET;
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return "";
    // The socket carries no traffic; it only gives the ioctl something to act on. The call fails
    // for an interface without an IPv4 address, which gives the empty string.
    int rc = ioctl(sock, SIOCGIFADDR, &req);
    close(sock);
    if (rc != 0)
        return "";
    char text[INET_ADDRSTRLEN];
    const sockaddr_in *sin = reinterpret_cast<const sockaddr_in *>(&req.ifr_addr);
    return inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) ? text : "";
}
