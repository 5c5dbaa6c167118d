// vsandbox: the test sandbox's launcher.
//
//   vsandbox start [--bin DIR] [--owner PID] ROOT
//       lays out the empty host directory ROOT as a router's root, starts
//       the sandbox's init in new namespaces there and prints its host pid.
//       DIR (default: this program's folder) appears read-only at
//       /.harness/bin; the sandbox ends when process PID ends.
//   vsandbox run PID [--env K=V]... [--in FILE] -- ARGV...
//       runs ARGV inside the sandbox whose init is PID and exits with its
//       status (128+N when killed by signal N); FILE (a host path) is its input.
//   vsandbox spawn PID [--env K=V]... [--log FILE] -- ARGV...
//       starts ARGV in the background inside and prints its pid there;
//       FILE (an inside path) receives its output.
//
// Exit status 125 means vsandbox itself failed, 126/127 that ARGV could not
// be run; the message then starts with "vsandbox: ".
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/harness/vsandbox_enter.h"
#include "tests/harness/vsandbox_start.h"

namespace {

int usage() {
    fputs("usage: vsandbox start [--bin DIR] [--owner PID] ROOT\n"
          "       vsandbox run PID [--env K=V]... [--in FILE] -- ARGV...\n"
          "       vsandbox spawn PID [--env K=V]... [--log FILE] -- ARGV...\n",
          stderr);
    return 125;
}

std::string own_folder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

pid_t parse_pid(const char *text) {
    char *end = nullptr;
    long pid = strtol(text, &end, 10);
    return end != text && *end == '\0' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

int start(int argc, char **argv) {
    vsandbox::StartOptions options;
    options.bin_dir = own_folder();
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--bin" && i + 1 < argc) {
            options.bin_dir = argv[++i];
        } else if (arg == "--owner" && i + 1 < argc) {
            if ((options.owner = parse_pid(argv[++i])) == 0) return usage();
        } else if (options.root.empty() && arg[0] != '-') {
            options.root = arg;
        } else {
            return usage();
        }
    }
    if (options.root.empty()) return usage();
    return vsandbox::start_sandbox(options);
}

int enter(int argc, char **argv, bool detach) {
    if (argc < 3) return usage();
    vsandbox::EnterOptions options;
    if ((options.init = parse_pid(argv[2])) == 0) return usage();
    int i = 3;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--env") options.env.push_back(argv[++i]);
        else if (arg == "--in" && !detach) options.input = argv[++i];
        else if (arg == "--log" && detach) options.log = argv[++i];
        else return usage();
    }
    if (i + 1 >= argc) return usage();  // no "--" or nothing after it
    options.argv.assign(argv + i + 1, argv + argc);
    return detach ? vsandbox::spawn_inside(options) : vsandbox::run_inside(options);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "start") return start(argc, argv);
    if (command == "run") return enter(argc, argv, false);
    if (command == "spawn") return enter(argc, argv, true);
    return usage();
}
