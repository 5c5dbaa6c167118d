// Small system helpers of the launcher. vsandbox is built from one translation
// unit (see tests/CMakeLists.txt), so its parts are headers of inline functions.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/harness/record_io.h"

namespace vsandbox {

// What went wrong in a step, "" when it worked.
using Error = std::string;

inline Error sys_error(const std::string &what) {
    return what + ": " + strerror(errno);
}

// Reads fd to its end (or up to the first newline when line_only).
inline std::string read_text(int fd, bool line_only = false) {
    std::string text;
    char c;
    for (;;) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += c;
        if (line_only && c == '\n') break;
    }
    return text;
}

// Closes every descriptor above stdio except those in keep (-1 is ignored).
inline void close_other_fds(std::initializer_list<int> keep) {
    std::vector<int> kept(keep);
    std::sort(kept.begin(), kept.end());
    unsigned next = 3;
    for (int fd : kept) {
        if (fd < static_cast<int>(next)) continue;
        if (static_cast<unsigned>(fd) > next) close_range(next, fd - 1, 0);
        next = fd + 1;
    }
    close_range(next, ~0U, 0);
}

inline Error write_file(const std::string &path, const std::string &text) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return sys_error("open " + path);
    bool ok = harness::write_all(fd, text);
    Error err = ok ? "" : sys_error("write " + path);
    close(fd);
    return err;
}

// Copies a host file to a new file at dst (created with mode 0644).
inline Error copy_file(const std::string &src, const std::string &dst) {
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return sys_error("open " + src);
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return sys_error("create " + dst);
    }
    Error err;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = sys_error("read " + src);
        if (n <= 0) break;
        if (!harness::write_all(out, std::string_view(buf, static_cast<size_t>(n)))) {
            err = sys_error("write " + dst);
            break;
        }
    }
    close(in);
    close(out);
    return err;
}

}  // namespace vsandbox
