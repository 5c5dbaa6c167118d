// Whole-file replacement for the persistent image, nvram2file() and
// fwritenvram(), and the write loop the store's files share.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_internal.h"

namespace nvram_internal {

// Content goes to a temporary file in the target's directory, is synced, and takes the target's
// name by rename, so a failure before the rename leaves the old file as it was. write_nvram()
// feeds that path with a value from read_setting(), and nvram2file() is the same call with an
// owner-only mode. fwritenvram() touches no file: it appends the value to a string the caller
// holds. replace_file() and ensure_dir() record a failure through fail(), while write_all() and
// read_file() leave the reason in errno.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

// "x" gives ".", "/x" gives "/", and "/etc/nvram/x" gives "/etc/nvram".
std::string parent_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the directory entry is on disk.
int sync_dir(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = fsync(fd);
    close(fd);
    return rc;
}

}  // namespace

int replace_file(const std::string &path, std::string_view content, mode_t mode) {
    // Hidden name beside the target; mkostemp opens it with O_EXCL and 0600.
    std::string dir = parent_of(path);
    // For a path without a slash, npos + 1 wraps to 0 and the whole path is the name. The same
    // directory matters because rename() cannot cross file systems.
    std::string tmp = dir + "/." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a temporary file in %s: %s", dir.c_str(), strerror(errno));
    // The chain stops at the first step that fails and keeps its verb for the message; null means
    // all of them succeeded.
    const char *step = mode != 0600 && fchmod(fd, mode) != 0 ? "set the mode of"
                       : !write_all(fd, content)              ? "write"
                       : fsync(fd) != 0                       ? "sync"
                                                              : nullptr;
    // Saved at once, since close() and unlink() may overwrite errno.
    int saved = errno;
    if (close(fd) != 0 && !step) {
        step = "write";
        saved = errno;
    }
    if (step) {
        unlink(tmp.c_str());
        return fail("cannot %s %s: %s", step, tmp.c_str(), strerror(saved));
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        saved = errno;
        unlink(tmp.c_str());
        return fail("cannot rename %s to %s: %s", tmp.c_str(), path.c_str(), strerror(saved));
    }
    // The new content is already in place here, so -1 does not mean that the old file was kept.
    if (sync_dir(dir) != 0) return fail("cannot sync the directory %s: %s", dir.c_str(), strerror(errno));
    return 0;
}

int read_file(const std::string &path, std::string &out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Cleared only after a successful open: a missing file leaves out untouched, a failed read
    // leaves the part read so far.
    out.clear();
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return n == 0 ? 0 : -1;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

int ensure_dir(const std::string &dir, const char *what) {
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    return fail("cannot create the %s directory %s: %s", what, dir.c_str(), strerror(errno));
}

}  // namespace nvram_internal

// The file may hold keys or certificates, so it is created readable by the
// owner only; callers that need more widen the mode afterwards.
int nvram2file(const char *name, const char *path) { return write_nvram(path, name, 0600); }

int write_nvram(const char *path, const char *name, mode_t mode) {
    if (!path || !*path) return nvram_internal::fail("write_nvram: no file given");
    int failed = 0;
    const char *value = nvram_internal::read_setting(name, &failed);
    // An absent key writes an empty file; a failed read leaves the target alone.
    return failed ? -1 : nvram_internal::replace_file(path, value ? value : "", mode);
}

size_t fwritenvram(const char *name, std::string &file_text) {
    std::string_view value = nvram_safe_get(name);
    file_text.append(value);
    return value.size();
}
