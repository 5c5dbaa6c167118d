// Writers for kernel files (/proc, /sys): one write of the text, no messages.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/utils/files.h"

namespace {

// A name under /proc/sys may not climb out of it ("../").
bool stays_below(const std::string &name) {
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(pos, end - pos, "..") == 0)
            return false;
        pos = end + 1;
    }
    return true;
}

int write_below(const char *root, const char *name, const char *text) {
    if (!name || !stays_below(name))
        return -1;
    return writeproc((std::string(root) + name).c_str(), text);
}

}  // namespace

int writeproc(const char *path, const char *text) {
    if (!path || !text)
        return -1;
    int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t len = strlen(text);
    ssize_t n = write(fd, text, len);
    int rc = close(fd);
    return n == static_cast<ssize_t>(len) && rc == 0 ? 0 : -1;
}

int writeprocsys(const char *name, const char *text) {
    return write_below("/proc/sys/", name, text);
}

int writeprocsysnet(const char *name, const char *text) {
    return write_below("/proc/sys/net/", name, text);
}

int writevaproc(const char *text, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char path[512];
    int n = vsnprintf(path, sizeof path, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return -1;  // a cut path would name another file
    return writeproc(path, text);
}
