/*
 * Opens, reads, writes and removes sandbox files relative to one root descriptor held in root_.
 * Paths go through open, where openat2 with RESOLVE_IN_ROOT keeps symlinks and ".." below that
 * root; missing folders are made, and entries removed, from a parent descriptor opened the same
 * way. write first has dir make the parents, and create repeats a refused creation under the
 * owner's ids. errno steers these retries, so it must survive between the calls.
 */
#include "tests/harness/inside_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "tests/harness/record_io.h"

namespace harness {

Fd &Fd::operator=(Fd &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) close(fd_);
}

namespace {

// "/etc/x" becomes "etc/x"; "/" and "" become ".", since openat2 fails on an empty path.
std::string relative(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return path.empty() ? "." : std::string(path);
}

// "/a/b/c" gives "a/b" and "c"; a single name such as "/a" gives "." and "a".
std::pair<std::string, std::string> split_parent(std::string_view path) {
    std::string rel = relative(path);
    auto slash = rel.rfind('/');
    if (slash == std::string::npos) return {".", rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

}  // namespace

InsideFiles::InsideFiles(pid_t init, const std::string &root) {
    if (init > 0) {
        root_ = Fd(::open(("/proc/" + std::to_string(init) + "/root").c_str(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!root_.ok()) root_ = Fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The owner is read through the host path, so these are host ids; if stat fails they stay 0:0.
    struct stat st;
    if (::stat(root.c_str(), &st) == 0) owner_ = {st.st_uid, st.st_gid};
}

Fd InsideFiles::open(std::string_view path, int flags, mode_t mode) const {
    open_how how{};
    how.flags = static_cast<unsigned>(flags | O_CLOEXEC);
    // openat2, unlike open, rejects a non-zero mode without O_CREAT with EINVAL.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_IN_ROOT;
    std::string rel = relative(path);
    // A rename or mount anywhere on the system while ".." is resolved (links
    // in /sys are full of it) makes the kernel refuse with EAGAIN: retry.
    int fd = -1;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fd = static_cast<int>(syscall(SYS_openat2, root_.get(), rel.c_str(), &how, sizeof how));
        if (fd >= 0 || errno != EAGAIN) break;
    }
    return Fd(fd);
}

std::optional<std::string> InsideFiles::read(std::string_view path) const {
    Fd fd = open(path, O_RDONLY);
    if (!fd.ok()) return std::nullopt;
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
}

bool InsideFiles::exists(std::string_view path) const {
    // O_PATH with O_NOFOLLOW opens a final symlink itself, so a dangling link exists too, and no
    // read permission on the file is needed.
    return open(path, O_PATH | O_NOFOLLOW).ok();
}

namespace {
bool failed(int result) { return result != 0; }
bool failed(const Fd &fd) { return !fd.ok(); }
}  // namespace

// A file system mounted inside the sandbox refuses to create files for an
// owner it cannot map (EOVERFLOW), and host root is one: such files are
// created with the file-system ids of the sandbox's root instead.
template <typename Create>
auto InsideFiles::create(Create create_it) const {
    auto made = create_it();
    if (!failed(made) || errno != EOVERFLOW || geteuid() != 0) return made;
    setfsgid(owner_.gid);
    setfsuid(owner_.uid);
    made = create_it();
    // The calls that restore the ids may change errno, which dir still compares with EEXIST.
    int saved = errno;
    setfsuid(0);
    setfsgid(0);
    errno = saved;
    return made;
}

void InsideFiles::own(int dir_fd, const char *name) const {
    if (geteuid() == 0) fchownat(dir_fd, name, owner_.uid, owner_.gid, AT_SYMLINK_NOFOLLOW);
}

Fd InsideFiles::dir(std::string_view path) const {
    Fd fd = open(path, O_PATH | O_DIRECTORY);
    // Only a missing folder is made. For "a/b/c" with just "a" present, the recursion makes "a/b"
    // first, then "c" in it.
    if (fd.ok() || errno != ENOENT) return fd;
    auto [parent_path, name] = split_parent(path);
    // split_parent(".") yields "." again, so without this stop a missing root would recurse
    // without end.
    if (name == "." || name == "..") return fd;
    Fd parent = dir(parent_path);
    if (!parent.ok()) return parent;
    if (create([&] { return mkdirat(parent.get(), name.c_str(), 0755); }) != 0 && errno != EEXIST)
        return Fd();
    own(parent.get(), name.c_str());
    return open(path, O_PATH | O_DIRECTORY);
}

bool InsideFiles::write(std::string_view path, std::string_view content, mode_t mode) const {
    auto [parent_path, name] = split_parent(path);
    Fd parent = dir(parent_path);
    if (!parent.ok()) return false;
    Fd fd = create([&] { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); });
    if (!fd.ok()) return false;
    // The mode given at creation is cut by the umask and ignored for an existing file; fchmod sets
    // it exactly.
    bool ok = write_all(fd.get(), content) && fchmod(fd.get(), mode) == 0;
    if (geteuid() == 0 && fchown(fd.get(), owner_.uid, owner_.gid) != 0) ok = false;
    return ok;
}

bool InsideFiles::remove(std::string_view path) const {
    auto [parent_path, name] = split_parent(path);
    Fd parent = open(parent_path, O_PATH | O_DIRECTORY);
    if (!parent.ok()) return errno == ENOENT;  // nothing there to remove
    // Flag 0 removes files and symlinks themselves, but not folders; a name already gone counts as
    // removed.
    return unlinkat(parent.get(), name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace harness
