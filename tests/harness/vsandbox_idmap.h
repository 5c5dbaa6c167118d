// The id maps of the sandbox's user namespace.
//
// Run by root, the launcher writes them itself: inside ids 0-65535 are host
// ids 100000-165535, and setgroups stays allowed (daemons that switch to a
// user and group need it). Run by another user, it asks newuidmap/newgidmap
// (package uidmap) for "inside 0 = that user, inside 1-65535 = the user's
// subordinate range from /etc/subuid and /etc/subgid".
#pragma once

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/layout.h"
#include "tests/harness/vsandbox_sys.h"

namespace vsandbox {

inline Error write_root_maps(pid_t child) {
    const std::string map = "0 " + std::to_string(harness::layout::ID_BASE) + " " +
                            std::to_string(harness::layout::ID_COUNT) + "\n";
    const std::string proc = "/proc/" + std::to_string(child);
    Error err = write_file(proc + "/uid_map", map);
    return err.empty() ? write_file(proc + "/gid_map", map) : err;
}

// First subordinate range of at least `count` ids for the user in file
// ("name:start:count" lines, the name may also be the numeric id).
inline long subordinate_start(const char *file, uid_t id, const std::string &user, long count) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto a = line.find(':'), b = line.rfind(':');
        if (a == std::string::npos || a == b) continue;
        std::string who = line.substr(0, a);
        if (who != user && who != std::to_string(id)) continue;
        long start = std::atol(line.substr(a + 1, b - a - 1).c_str());
        if (std::atol(line.substr(b + 1).c_str()) >= count) return start;
    }
    return -1;
}

inline Error run_map_tool(const std::string &tool, pid_t child, unsigned own_id, long sub_start) {
    const long rest = harness::layout::ID_COUNT - 1;
    std::vector<std::string> args = {tool, std::to_string(child), "0", std::to_string(own_id), "1",
                                     "1", std::to_string(sub_start), std::to_string(rest)};
    pid_t pid = fork();
    if (pid < 0) return sys_error("fork");
    if (pid == 0) {
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return tool + " is missing (install the uidmap package, or run as root)";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return tool + " failed";
    return "";
}

inline Error write_user_maps(pid_t child) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const passwd *pw = getpwuid(uid);
    const std::string user = pw ? pw->pw_name : std::to_string(uid);
    const long need = harness::layout::ID_COUNT - 1;
    const long sub_uid = subordinate_start("/etc/subuid", uid, user, need);
    const long sub_gid = subordinate_start("/etc/subgid", uid, user, need);
    if (sub_uid < 0 || sub_gid < 0)
        return "not root, and " + user + " has no range of " + std::to_string(need) +
               " ids in /etc/subuid and /etc/subgid (add \"" + user +
               ":100000:65536\" to both, or run as root)";
    Error err = run_map_tool("newuidmap", child, uid, sub_uid);
    return err.empty() ? run_map_tool("newgidmap", child, gid, sub_gid) : err;
}

inline Error write_id_maps(pid_t child) {
    return geteuid() == 0 ? write_root_maps(child) : write_user_maps(child);
}

}  // namespace vsandbox
