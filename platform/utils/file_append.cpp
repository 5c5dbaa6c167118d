/*
 * Appends through a descriptor opened for this one call and reports errors as errno values, not
 * -1.
 */
#include "platform/utils/file_append.h"

#include "platform/utils/own_file.h"

#include <unistd.h>

#include <cerrno>

int append_to_file(const char *path, std::string_view text) {
    int fd = path ? open_own_file(path, OwnFileWrite::Append, 0644) : -1;
    if (fd < 0)
        return path ? errno : EINVAL;
    int rc = 0;
    // Empty text skips the write, but the open has already created the file.
    if (!text.empty() && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        rc = errno ? errno : EIO;
    close(fd);
    return rc;
}
