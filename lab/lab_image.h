// What the lab adds to the sandbox's private root before the router boots:
// the links a router's /etc has, the lab's wrappers and shims for daemons
// this PC lacks, and the lab's own files. (The sandbox itself already holds
// the image files and factory defaults of data/ and the firmware-only shims.)
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "lab/lab_plan.h"
#include "lab/lab_routing.h"
#include "lab/lab_sharing.h"
#include "tests/harness/freeradius_tree.h"
#include "tests/harness/sandbox.h"

namespace lab {

// The router's /etc points into /tmp for what the system writes at run time;
// the iptables tools are reached through Debian's alternatives (nft back end).
inline constexpr const char *ETC_LINKS[][2] = {
    {"/tmp/etc/passwd", "/etc/passwd"},
    {"/tmp/etc/group", "/etc/group"},
    {"/tmp/hosts", "/etc/hosts"},
    {"/tmp/resolv.conf", "/etc/resolv.conf"},
    {"/usr/sbin/iptables-nft", "/etc/alternatives/iptables"},
    {"/usr/sbin/iptables-nft-restore", "/etc/alternatives/iptables-restore"},
    {"/usr/sbin/iptables-nft-save", "/etc/alternatives/iptables-save"},
    {"/usr/sbin/ip6tables-nft", "/etc/alternatives/ip6tables"},
    {"/usr/sbin/ip6tables-nft-restore", "/etc/alternatives/ip6tables-restore"},
    {"/usr/sbin/ip6tables-nft-save", "/etc/alternatives/ip6tables-save"},
    // The firmware's cron reads its job files in /tmp/cron.d, Debian's in /etc/cron.d.
    {"/tmp/cron.d", "/etc/cron.d"},
    // The wrappers run Debian's busybox under the daemon's own name.
    {"/usr/bin/busybox", "/lab/bin/syslogd"},
};

// The router looks accounts up in its own files only (the host's name
// service switch also asks systemd, which answers "locked" for root).
inline constexpr const char *NSSWITCH = "passwd: files\ngroup: files\nshadow: files\nhosts: files dns\n";

// Debian's cron asks PAM before every job and runs none without a policy,
// and vtysh asks it before it talks to FRR's daemons; the router has no PAM,
// so the image's policy for both services permits.
inline constexpr const char *PAM_SERVICES[] = {"cron", "frr"};
inline constexpr const char *PERMIT_PAM = "auth required pam_permit.so\naccount required pam_permit.so\n"
                                          "session required pam_permit.so\n";

// Debian's nmbd opens its log in its build's folder before it reads the
// generated file (which names /var/smbd.log); the router has no such folder.
inline constexpr const char *SAMBA_LOG_DIR = "/var/log/samba";
// smbclient on the LAN clients reads a configuration of its own; the
// clients share the router's files, where /etc/samba does not exist.
inline constexpr const char *SMB_CLIENT_CONF_TEXT = "[global]\n";

// Wrappers (lab/wrappers/NAME, installed as /sbin/NAME): see lab/README.md.
inline constexpr const char *WRAPPERS[] = {"syslogd", "dhcp6c", "dhcp6c-state", "pppoe-server", "watchquagga"};

// FRR's path spaces (the router's, the ISP's router's): each has a vtysh
// file of its own, empty (the defaults; vtysh complains when it is missing).
inline constexpr const char *FRR_SPACES[] = {ROUTER_FRR_SPACE, PEER_FRR_SPACE};

// Daemons and tools of the firmware that this PC does not have, or that
// cannot work in a user namespace: recording shims (see lab/README.md).
inline constexpr const char *FIRMWARE_DAEMONS[] = {
    "httpd", "resetbutton", "ttraff", "watchdog", "process_monitor", "notifier", "telnetd",
    "klogd", "insmod", "rmmod", "modprobe", "hwclock", "iwconfig",
};

inline std::string source_text(const std::string &relative) {
    std::ifstream in(std::string(VELMAR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "" when the image is in place, else what went wrong.
inline std::string install_lab_image(const harness::Sandbox &sb) {
    std::string links = std::string("set -e\nmkdir -p /etc/alternatives /lab/bin /lab/run /lab/www/isp/cgi-bin ") +
                        FRR_DIR + "\n";
    for (const char *space : FRR_SPACES) links += std::string("mkdir -p /etc/frr/") + space + "\n";
    links += std::string("mkdir -p ") + SAMBA_LOG_DIR + "\n";
    for (const auto &link : ETC_LINKS) links += std::string("ln -sfn ") + link[0] + " " + link[1] + "\n";
    harness::RunResult r = sb.sh(links);
    if (r.status != 0) return "links: " + r.err;
    sb.write("/etc/nsswitch.conf", NSSWITCH);
    for (const char *service : PAM_SERVICES) sb.write(std::string("/etc/pam.d/") + service, PERMIT_PAM);
    for (const char *space : FRR_SPACES) sb.write(std::string("/etc/frr/") + space + "/vtysh.conf", "");
    for (const char *name : WRAPPERS) {
        const std::string text = source_text(std::string("lab/wrappers/") + name);
        if (text.empty()) return std::string("missing lab/wrappers/") + name;
        sb.write(std::string("/sbin/") + name, text, 0755);
    }
    for (const char *name : FIRMWARE_DAEMONS) sb.shim(name);
    // The image's FreeRADIUS tree, from Debian's (tests/harness/freeradius_tree.h).
    if (std::string err = harness::install_freeradius_tree(sb); !err.empty()) return "FreeRADIUS tree: " + err;
    // Every service process is recorded on its way through, so the boot
    // report can count them.
    harness::Shim pass_through;
    pass_through.run_real = true;
    sb.shim("service", pass_through);

    sb.write("/lab/client-lease.sh", source_text("lab/files/client-lease.sh"), 0755);
    sb.write("/lab/frr-accounts.sh", source_text("lab/files/frr-accounts.sh"), 0755);
    sb.write(SMB_CLIENT_CONF, SMB_CLIENT_CONF_TEXT);
    sb.write("/lab/www/isp/index.html", WEB_HOST_PAGE);
    sb.write("/lab/www/isp/cgi-bin/whoami", source_text("lab/files/whoami.cgi"), 0755);
    for (const Client &c : CLIENTS) sb.write(std::string("/lab/www/") + c.ns + "/index.html", c.page);
    std::map<std::string, std::string> board = BOARD_RADIOS;
    board.insert({{"brand", BOARD_BRAND}, {"name", BOARD_NAME}, {"base_mac", BOARD_BASE_MAC}});
    sb.board(board);
    sb.iw_double();
    return "";
}

}  // namespace lab
