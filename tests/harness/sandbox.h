// The test sandbox: the real binaries run in an unprivileged user + network +
// mount + pid namespace, chrooted into a private root laid out like the
// router. Nothing a test does there touches the host.
//
// Inside, ids 0-65535 map to the host's 100000-165535 (setgroups allowed),
// "/bin/sh" is busybox ash, the host's /usr is read-only, and our binaries are
// in /sbin. PATH is /sbin:/bin:/usr/sbin:/usr/bin. Log lines of the service
// code go to LOG_FILE (VELMAR_LOG_FILE is set for every command run inside).
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// Paths inside the private root that belong to the harness, not the router.
inline constexpr const char *HARNESS_DIR = "/.harness";
inline constexpr const char *LOG_FILE = "/.harness/log";

// Sleeps ms milliseconds (for wait_until only; tests never sleep fixed times).
void poll_sleep_ms(int ms);

struct RunResult {
    int status = -1;  // exit status; 128+N when killed by signal N
    std::string out;  // standard output
    std::string err;  // standard error
};

// How a recording shim behaves when called.
struct Shim {
    int status = 0;              // exit status it returns
    bool run_real = false;       // after recording, exec the real program of that name
    std::vector<std::string> env = {};  // environment variables to record with each call
};

class Sandbox {
public:
    Sandbox();   // builds the private root and starts the namespaces
    ~Sandbox();  // ends every process inside and removes the private root
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    // Host path of the private root, and of a path inside it.
    const std::string &root() const { return root_; }
    // Host pid of the sandbox's init (-1 when it did not start).
    pid_t init_pid() const { return init_pid_; }
    std::string host_path(std::string_view inside) const;

    // Runs argv inside (as root of the sandbox, cwd "/"), waits, and returns
    // what it printed. env adds to the sandbox's environment.
    RunResult run(const std::vector<std::string> &argv,
                  const std::map<std::string, std::string> &env = {},
                  std::string_view input = "") const;
    // Runs a script with /bin/sh -c inside.
    RunResult sh(const std::string &script) const;
    // Starts argv inside in the background (detached); returns its pid inside.
    pid_t spawn(const std::vector<std::string> &argv,
                const std::map<std::string, std::string> &env = {}) const;

    // Settings: seeded through the real nvram command in one call.
    void seed(const std::map<std::string, std::string> &settings) const;
    std::string setting(const std::string &key) const;  // "" when absent
    bool has_setting(const std::string &key) const;

    // The board description "/etc/velmar/board", written whole.
    void board(const std::map<std::string, std::string> &keys) const;

    // Files in the private root (paths are inside paths, resolved as a
    // process inside resolves them; /proc files that answer for the reader's
    // namespaces, like /proc/sys/net, are read by a command inside).
    void write(std::string_view path, std::string_view content, mode_t mode = 0644) const;
    std::optional<std::string> read(std::string_view path) const;
    bool exists(std::string_view path) const;

    // Replaces command `name` by a recording shim (in /sbin, ahead of PATH).
    void shim(const std::string &name, const Shim &how = {}) const;
    // Makes `iw` the wireless test double (harness/iw_double_main.cpp) behind
    // a recording shim: every call is recorded, "interface add NAME" creates
    // the veth interface NAME and "NAME del" removes it.
    void iw_double() const;
    // Every recorded call of a shim, in order: argv without argv[0], then
    // the recorded environment as "NAME=value" entries ("NAME" when unset).
    std::vector<std::vector<std::string>> calls(const std::string &name) const;

    // Starts a fake daemon under `name` that records the signals it gets and
    // exits on SIGTERM, or ignores SIGTERM. Returns its pid inside; it has
    // written its pid file "/var/run/<name>.fake" before this returns.
    pid_t fake_daemon(const std::string &name, bool ignore_term = false,
                      const std::vector<std::string> &args = {}) const;
    // Signal numbers the fake daemon `name` has received so far, in order.
    std::vector<int> signals(const std::string &name) const;
    // True while a process with this pid runs inside (not a zombie).
    bool alive(pid_t pid) const;

    // Log lines written by the service code so far.
    std::vector<std::string> log_lines() const;
    bool logged(std::string_view fragment) const;

    // Polls cond every 20 ms for at most `seconds`; true once it held.
    template <typename Cond>
    static bool wait_until(Cond cond, double seconds = 5.0);

private:
    void install_image() const;  // image files, factory defaults, firmware-only shims

    std::string root_;
    pid_t init_pid_ = -1;  // host pid of the sandbox's init
};

template <typename Cond>
bool Sandbox::wait_until(Cond cond, double seconds) {
    for (int i = 0; i <= static_cast<int>(seconds * 50); ++i) {
        if (cond()) return true;
        poll_sleep_ms(20);
    }
    return cond();
}

}  // namespace harness
