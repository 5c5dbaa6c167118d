// Recording shims and fake daemons.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>

#include "tests/harness/call_record.h"
#include "tests/harness/inside_files.h"
#include "tests/harness/layout.h"
#include "tests/harness/sandbox.h"
#include "tests/harness/shim_config.h"

namespace harness {

namespace {

// Paths as a process inside the sandbox sees them: the links made from them resolve against the
// private root. link_shim also compares link targets with RECORDER to recognise a shim that is
// already in place.
const std::string RECORDER = std::string(layout::BIN_DIR) + "/recorder";
const std::string FAKE_DAEMON = std::string(layout::BIN_DIR) + "/fake_daemon";
const std::string IW_DOUBLE = std::string(layout::BIN_DIR) + "/iw_double";

// A name becomes one path component or one line of the shim file. With a newline allowed, the
// variable "A\nB" would come back from parse_shim as just A, because a line without '=' is
// skipped.
bool plain_name(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\n') == std::string::npos;
}

std::string inside(const char *dir, const std::string &name) {
    return std::string(dir) + "/" + name;
}

// readlinkat adds no terminator, so the string is built from the returned length. A missing entry
// and one that is not a link both give "", which never equals RECORDER.
std::string link_target(int dir_fd, const std::string &name) {
    char target[PATH_MAX];
    ssize_t n = readlinkat(dir_fd, name.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// Points /sbin/name at the recorder. A program of ours that was there moves
// to /.harness/real, where a shim that runs the real program finds it.
bool link_shim(const InsideFiles &files, const std::string &name) {
    Fd sbin = files.dir("/sbin"), real = files.dir(layout::REAL_DIR);
    if (!sbin.ok() || !real.ok()) return false;
    const char *n = name.c_str();
    // Shimming a name again must stop here: moving the recorder's own link to REAL_DIR would
    // replace the real program kept there.
    if (link_target(sbin.get(), name) == RECORDER) return true;
    // AT_SYMLINK_NOFOLLOW makes a dangling link count as present, so it is moved too; left in
    // place, it would make symlinkat fail with EEXIST.
    if (faccessat(sbin.get(), n, F_OK, AT_SYMLINK_NOFOLLOW) == 0 &&
        renameat(sbin.get(), n, real.get(), n) != 0)
        return false;
    if (symlinkat(RECORDER.c_str(), sbin.get(), n) != 0) return false;
    files.own(sbin.get(), n);
    return true;
}

}  // namespace

void Sandbox::shim(const std::string &name, const Shim &how) const {
    bool names_ok = plain_name(name);
    // A '=' in a variable name would blur where the name ends in the recorded "NAME=value"
    // entries.
    for (const auto &var : how.env)
        names_ok = names_ok && plain_name(var) && var.find('=') == std::string::npos;
    if (!names_ok) {
        ADD_FAILURE() << "sandbox: cannot make a shim \"" << name << "\" with those variable names";
        return;
    }
    InsideFiles files(init_pid_, root_);
    // The configuration goes first, so a newly linked shim finds its file from its first call. For
    // a name already linked, this write alone changes the behaviour.
    if (!files.write(inside(layout::SHIMS_DIR, name), format_shim(how), 0644) ||
        !link_shim(files, name))
        ADD_FAILURE() << "sandbox: cannot install the shim " << name << ": " << strerror(errno);
}

void Sandbox::iw_double() const {
    // The recorder runs "the real iw" from REAL_DIR: there it finds the double.
    InsideFiles files(init_pid_, root_);
    Fd real = files.dir(layout::REAL_DIR);
    // symlinkat does not replace an existing entry, so an old one is unlinked first; ENOENT only
    // means there was none.
    if (!real.ok() || (unlinkat(real.get(), "iw", 0) != 0 && errno != ENOENT) ||
        symlinkat(IW_DOUBLE.c_str(), real.get(), "iw") != 0) {
        ADD_FAILURE() << "sandbox: cannot install the iw double: " << strerror(errno);
        return;
    }
    files.own(real.get(), "iw");
    shim("iw", Shim{.run_real = true});
}

std::vector<std::vector<std::string>> Sandbox::calls(const std::string &name) const {
    // A record that cannot be read is decoded as empty text and does not itself fail the test.
    return decode_calls(read(inside(layout::CALLS_DIR, name)).value_or(""));
}

pid_t Sandbox::fake_daemon(const std::string &name, bool ignore_term,
                           const std::vector<std::string> &args) const {
    const std::string pid_file = inside(layout::FAKE_PID_DIR, name + ".fake");
    InsideFiles(init_pid_, root_).remove(pid_file);  // an earlier one's
    std::vector<std::string> argv = {FAKE_DAEMON, "--name", name};
    if (ignore_term) argv.push_back("--ignore-term");
    argv.push_back("--");
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = spawn(argv);
    if (pid <= 0) return pid;
    // Comparing the whole content, newline included, rejects a half-written file: for pid 57, "5"
    // and "57" keep the wait going until "57\n" is there.
    auto written = [&] { return read(pid_file) == std::to_string(pid) + "\n"; };
    // A timeout fails the test, but the pid is still returned.
    if (!wait_until(written))
        ADD_FAILURE() << "sandbox: fake daemon " << name << " (pid " << pid
                      << ") wrote no pid file; " << pid_file << ": \""
                      << read(pid_file).value_or("(none)") << "\", alive: " << alive(pid)
                      << ", output: " << read(layout::SPAWN_LOG).value_or("");
    return pid;
}

std::vector<int> Sandbox::signals(const std::string &name) const {
    std::vector<int> numbers;
    std::istringstream text(read(inside(layout::SIGNALS_DIR, name)).value_or(""));
    // Extraction stops at the end or at the first text that is not a number: "1\n15\n" gives {1,
    // 15}.
    for (int sig; text >> sig;) numbers.push_back(sig);
    return numbers;
}

bool Sandbox::alive(pid_t pid) const {
    if (pid <= 0) return false;
    auto stat = read("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    // In "7 (a) b) S 1" the last ')' is at index 7, so the state is the 'S' at index 9; searching
    // for the first ')' would yield 'b'.
    auto paren = stat->rfind(')');  // the name before it may hold anything
    if (paren == std::string::npos || paren + 2 >= stat->size()) return false;
    char state = (*stat)[paren + 2];
    // A zombie keeps its /proc entry until it is reaped, so the file's existence alone does not
    // prove that the process still runs.
    return state != 'Z' && state != 'X';
}

}  // namespace harness
