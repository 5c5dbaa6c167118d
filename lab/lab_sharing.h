// File sharing in the lab, for the scenario that switches it on (the default
// boot shares nothing): a tmpfs on the router stands for the mounted disc (a
// user namespace cannot mount a block device; the storage hotplug's own tests
// record that step), the sharing users and shares as the web interface
// stores them, then `service samba3 start` and `service ftpsrv start` as the
// hotplug's `startservice` runs them after a mount. The LAN clients reach
// the servers on br0 with smbclient and curl.
//
//   [lan1] eth0 --- switch --- ixp0 [router] br0 192.168.1.1: smbd 139/445, proftpd 21
//                                            /mnt/disc (tmpfs): music/ drop/ public/
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "lab/lab_state.h"
#include "platform/utils/share_records.h"
#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace lab {

inline constexpr const char *SHARE_DISC = "/mnt/disc";
inline constexpr const char *READ_ONLY_SHARE = "Music";
inline constexpr const char *READ_WRITE_SHARE = "Drop";
inline constexpr const char *GUEST_SHARE = "Public";
inline constexpr const char *FTP_HOMES = "/tmp/proftpd/users";  // services/sharing_ftp.h's FTP_USERS_DIR
inline constexpr const char *SMB_LOG = "/var/smbd.log";         // the generated smb.conf's log file
// The file the clients upload (the lab's root is every namespace's).
inline constexpr const char *UPLOAD_FILE = "/lab/run/upload.txt";
inline constexpr const char *UPLOAD_TEXT = "written by a LAN client\n";
// smbclient's own configuration: the clients share the router's files, and
// the router has no /etc/samba (its server reads the generated file).
inline constexpr const char *SMB_CLIENT_CONF = "/lab/smbclient.conf";

// The sharing daemons, as the stops name them, and the ports they serve.
inline constexpr const char *SHARING_DAEMONS[] = {"smbd", "nmbd", "proftpd"};
inline constexpr int SHARING_PORTS[] = {139, 445, 21};

// Two users with SMB and FTP; alice may write in the read-write share, bob
// only read the read-only one.
inline const std::vector<samba3user> SHARING_USERS = {
    {"alice", "alice-pw", SHARE_USER_SMB | SHARE_USER_FTP},
    {"bob", "bob-pw", SHARE_USER_SMB | SHARE_USER_FTP},
};
inline const std::vector<samba3share> SHARES = {
    {SHARE_DISC, "music", READ_ONLY_SHARE, "ro", 0, {"alice", "bob"}},
    {SHARE_DISC, "drop", READ_WRITE_SHARE, "rw", 0, {"alice"}},
    {SHARE_DISC, "public", GUEST_SHARE, "rw", 1, {}},
};

inline std::map<std::string, std::string> sharing_settings(bool on) {
    return {{"samba3_enable", on ? "1" : "0"},
            {"proftpd_enable", on ? "1" : "0"},
            {"samba3_users", on ? samba3_users_value(SHARING_USERS) : ""},
            {"samba3_shares", on ? samba3_shares_value(SHARES) : ""}};
}

// The disc: a tmpfs with the shares' folders and a file in the read-only one.
inline std::string make_share_disc(const harness::Sandbox &sb) {
    const std::string disc = SHARE_DISC;
    sb.write(UPLOAD_FILE, UPLOAD_TEXT);
    return run_script(sb, "the share disc",
                      "mkdir -p " + disc + "\nmount -t tmpfs labdisc " + disc + "\nmkdir " + disc + "/music " + disc +
                          "/drop " + disc + "/public\necho tune > " + disc + "/music/song.txt\n");
}

inline std::string remove_share_disc(const harness::Sandbox &sb) {
    return run_script(sb, "the share disc's removal", std::string("umount ") + SHARE_DISC + "\n");
}

// The mount points below the FTP users' homes (the servers' bind mounts).
inline std::vector<std::string> ftp_binds(const harness::Sandbox &sb) {
    return harness::lines_of(
        sb.sh(std::string("busybox awk '$2 ~ \"^") + FTP_HOMES + "/\" { print $2 }' /proc/self/mounts").out);
}

inline bool is_sharing_daemon(const std::string &name) {
    for (const char *d : SHARING_DAEMONS)
        if (name == d) return true;
    return false;
}

// What the sharing rows left behind: their daemons and bind mounts, "" when nothing.
inline std::string sharing_leftovers(const harness::Sandbox &sb) {
    std::string left;
    for (const Daemon &d : router_daemons(sb))
        if (is_sharing_daemon(d.name)) left += "  process " + std::to_string(d.pid) + " " + d.args + "\n";
    for (const std::string &bind : ftp_binds(sb)) left += "  bind mount " + bind + "\n";
    return left;
}

// The settings, then both rows; done when the servers listen on their ports.
inline std::string start_sharing(const harness::Sandbox &sb) {
    sb.seed(sharing_settings(true));
    for (const char *row : {"samba3", "ftpsrv"}) {
        harness::RunResult r = sb.run({"service", row, "start"});
        if (r.status != 0) return failed(std::string("service ") + row + " start", r);
    }
    for (int port : SHARING_PORTS)
        if (!harness::Sandbox::wait_until([&] { return listening(sb, "", port); }, DAEMON_TIMEOUT))
            return "nothing listens on port " + std::to_string(port) + "; the router's processes:\n" +
                   daemon_list(router_daemons(sb)) + "listening:\n" + sb.run({"ss", "-ltn"}).out + "smbd's log:\n" +
                   sb.read(SMB_LOG).value_or("(none)");
    return "";
}

// Both rows stopped and the sharing switched off again.
inline std::string stop_sharing(const harness::Sandbox &sb) {
    for (const char *row : {"samba3", "ftpsrv"}) {
        harness::RunResult r = sb.run({"service", row, "stop"});
        if (r.status != 0) return failed(std::string("service ") + row + " stop", r);
    }
    sb.seed(sharing_settings(false));
    return "";
}

// One smbclient command on a share of the router from namespace ns;
// credentials "USER%PASSWORD", or "" for a guest.
inline harness::RunResult smb_client(const harness::Sandbox &sb, const std::string &ns, const std::string &share,
                                     const std::string &credentials, const std::string &command) {
    std::vector<std::string> argv = {"timeout", "10", "smbclient", "-s", SMB_CLIENT_CONF,
                                     "//" + std::string(ROUTER_LAN_IP) + "/" + share};
    if (credentials.empty())
        argv.push_back("-N");
    else
        argv.insert(argv.end(), {"-U", credentials});
    argv.insert(argv.end(), {"-c", command});
    return sb.run(enter_argv(ns, argv));
}

// One curl call to the router's FTP server from namespace ns: a listing of
// path, or with upload the upload file stored as path. Exit 0, 67 (login
// refused), 25 (upload refused).
inline harness::RunResult ftp_client(const harness::Sandbox &sb, const std::string &ns, const std::string &login,
                                     const std::string &path, bool upload = false) {
    std::vector<std::string> argv = {"curl", "-sS", "--max-time", "5", "-u", login};
    if (upload) argv.insert(argv.end(), {"-T", UPLOAD_FILE});
    argv.push_back("ftp://" + std::string(ROUTER_LAN_IP) + "/" + path);
    return sb.run(enter_argv(ns, argv));
}

// Whether a TCP connection from namespace ns to host:port is accepted
// within 2 seconds.
inline bool tcp_connects(const harness::Sandbox &sb, const std::string &ns, const std::string &host, int port) {
    return sb.run(enter_argv(ns, {"timeout", "4", "busybox", "nc", "-w", "2", host, std::to_string(port), "-e", "true"}))
               .status == 0;
}

// The report's line: each server's switch and running daemons, the folders
// bound for FTP users, the shares configured.
template <typename Line>
std::string sharing_report(const harness::Sandbox &sb, Line line) {
    const std::vector<Daemon> daemons = router_daemons(sb);
    auto server = [&](const char *setting, std::vector<std::string> names) {
        std::string running;
        for (const std::string &name : names)
            for (const Daemon &d : daemons)
                if (d.name == name) {
                    running += (running.empty() ? "" : ", ") + name + " " + std::to_string(d.pid);
                    break;
                }
        return std::string(sb.setting(setting) == "1" ? "on" : "off") +
               (running.empty() ? ", not running" : " (" + running + ")");
    };
    std::string shares;
    for (const samba3share &s : samba3_shares_from(sb.setting("samba3_shares")))
        shares += (shares.empty() ? "" : ", ") + s.label + " " + s.access + (s.is_public ? " guest" : "") + " " + s.mp +
                  "/" + s.sd;
    return line("sharing", "SMB " + server("samba3_enable", {"smbd", "nmbd"}) + "; FTP " +
                               server("proftpd_enable", {"proftpd"}) + ", " + std::to_string(ftp_binds(sb).size()) +
                               " folders bound; shares " + (shares.empty() ? "none" : shares));
}

}  // namespace lab
