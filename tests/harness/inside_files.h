// Reading and writing files of a sandbox from the test process, the way a
// process inside sees them: paths are resolved with the private root as "/"
// (an absolute symlink such as /etc/resolv.conf -> /tmp/resolv.conf stays
// inside instead of reaching the host's file), through the init's root while
// the sandbox runs, so /dev, /proc and /sys are the sandbox's own.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace harness {

// An owned file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd();
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Who owns the files the test process creates inside: the owner of the
// private root (the sandbox's root user).
struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
};

class InsideFiles {
public:
    // init: host pid of the sandbox's init (<= 0: read the host tree under root).
    InsideFiles(pid_t init, const std::string &root);
    bool ok() const { return root_.ok(); }

    std::optional<std::string> read(std::string_view path) const;
    bool exists(std::string_view path) const;
    // Writes the whole file, making missing folders; false on failure.
    bool write(std::string_view path, std::string_view content, mode_t mode) const;
    bool remove(std::string_view path) const;
    // The folder at path, made (with its parents) when missing.
    Fd dir(std::string_view path) const;
    // Gives a new entry of dir_fd to the owner (no-op for other callers than root).
    void own(int dir_fd, const char *name) const;

private:
    Fd open(std::string_view path, int flags, mode_t mode = 0) const;
    template <typename Create>
    auto create(Create create_it) const;  // retried with the owner's ids on EOVERFLOW
    Fd root_;
    Owner owner_;
};

}  // namespace harness
