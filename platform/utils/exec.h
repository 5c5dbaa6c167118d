// Running outside programs.
//
// The argument-vector runners fork and exec without a shell; PATH decides
// which program runs. sysprintf/vl_system go through "/bin/sh -c" and are
// meant for fixed text only.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Runs argv (null-ended). out: null inherits stdout/stderr; ">file" or a
// plain path truncates, ">>file" appends (stdout and stderr both go there).
// timeout > 0: the child is killed with SIGKILL after that many seconds.
// ppid non-null: do not wait (no timeout), store the child's pid there and
// return 0. The child starts with default signal dispositions and no blocked
// signals.
// Returns the exit status (128+signal when killed), or -1 when it could not
// run: the output file cannot be opened, or the program cannot be executed
// (then "PROG: not found" or the reason is on the child's standard error, and
// *ppid is not written).
int _evalpid(const char *const argv[], const char *out, int timeout, pid_t *ppid);
// Same, and the command line is logged first (facility "exec"); a program
// that cannot run is logged as well ("cannot run PROG: REASON").
int _log_evalpid(const char *const argv[], const char *out, int timeout, pid_t *ppid);

// Vector forms for argument lists built at run time.
int eval_argv(const std::vector<std::string> &argv);
int log_eval_argv(const std::vector<std::string> &argv);
int eval_argv_silence(const std::vector<std::string> &argv);
// Runs argv with input as its standard input (a password a tool reads there
// rather than from its arguments, which every process can see) and out as in
// _evalpid; waits. The exit status, or -1 when it could not run (input larger
// than a pipe holds: errno E2BIG).
int eval_argv_input(const std::vector<std::string> &argv, std::string_view input, const char *out = nullptr);

namespace exec_detail {
inline const char *c_str(const char *s) { return s; }
inline const char *c_str(const std::string &s) { return s.c_str(); }
}  // namespace exec_detail

// eval_va("ip", "link", "set", ifname, "up"): runs and waits; exit status.
template <typename... Args>
int eval_va(const char *prog, const Args &...args) {
    const char *argv[] = {prog, exec_detail::c_str(args)..., nullptr};
    return _evalpid(argv, nullptr, 0, nullptr);
}
// Same, with the command logged.
template <typename... Args>
int log_eval_va(const char *prog, const Args &...args) {
    const char *argv[] = {prog, exec_detail::c_str(args)..., nullptr};
    return _log_evalpid(argv, nullptr, 0, nullptr);
}
// Same, with stdout and stderr discarded.
template <typename... Args>
int eval_va_silence(const char *prog, const Args &...args) {
    const char *argv[] = {prog, exec_detail::c_str(args)..., nullptr};
    return _evalpid(argv, ">/dev/null", 0, nullptr);
}

// Formats one shell command line and runs it through /bin/sh; exit status.
int sysprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int vl_system(const char *cmdline);

// Loads / unloads each module of the blank-separated list in order, running
// the module tool once per module; modules the system does not have are skipped.
// insmod: 0, or non-zero when the module tool failed for one of them (a
// skipped module is no failure).
int insmod(const char *modules);
void rmmod(const char *modules);
// The same with the folders given: the module tree searched for "NAME.ko"
// (insmod uses /lib/modules/<kernel release>) and the folder of loaded
// modules (/sys/module).
int insmod_from(const char *modules, const char *module_tree, const char *loaded_dir);
void rmmod_from(const char *modules, const char *loaded_dir);
// The names of the modules in the kernel (built in or loaded), in byte order.
std::vector<std::string> loaded_modules();
