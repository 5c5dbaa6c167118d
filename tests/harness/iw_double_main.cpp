// The `iw` test double. This kernel has no wireless stack, so the radios'
// interfaces are made of what it has: "interface add NAME" creates the veth
// interface NAME (its peer gets a kernel-chosen "veth<N>" name), "NAME del"
// and "dev NAME del" remove it. Bridge and address steps then act on real
// devices. Every other command succeeds and does nothing. The recording shim
// in front of it (Sandbox::iw_double) keeps the calls.
//
//   iw [phy] PHY interface add NAME type TYPE [words...]
//   iw [dev] NAME del
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What `ip` exits with; -1 when it could not run.
int run_ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execvp("ip", argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool link_exists(const std::string &name) {
    return access(("/sys/class/net/" + name).c_str(), F_OK) == 0;
}

// iw's own words for the two refusals the double can meet.
int failed(const char *reason, int code) {
    fprintf(stderr, "command failed: %s (%d)\n", reason, code);
    return 1;
}

int add_interface(const std::string &name) {
    if (name.empty() || name.size() > 15 || name.find('/') != std::string::npos) return failed("Invalid argument", -22);
    if (link_exists(name)) return failed("Too many open files in system", -23);
    return run_ip({"link", "add", "dev", name, "type", "veth"}) == 0 ? 0 : failed("Operation not permitted", -1);
}

int del_interface(const std::string &name) {
    if (!link_exists(name)) return failed("No such device", -19);
    return run_ip({"link", "del", "dev", name}) == 0 ? 0 : failed("Operation not permitted", -1);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // "phy PHY ..." and "dev NAME ..." name the same objects as "PHY ..." and "NAME ...".
    if (!args.empty() && (args[0] == "phy" || args[0] == "dev")) args.erase(args.begin());
    if (args.size() >= 4 && args[1] == "interface" && args[2] == "add") return add_interface(args[3]);
    if (args.size() == 2 && args[1] == "del") return del_interface(args[0]);
    return 0;
}
