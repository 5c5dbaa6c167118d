#include "platform/utils/fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/utils/own_file.h"

bool can_append(const char *path) {
    int fd = path ? open_own_file(path, OwnFileWrite::Append, 0644) : -1;
    if (fd < 0) return false;
    close(fd);
    return true;
}

int set_file_mode(const char *path, mode_t mode) { return path && chmod(path, mode) == 0 ? 0 : -1; }

int grant_folder_to_group(const char *path, gid_t gid) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (chown(path, static_cast<uid_t>(-1), gid) != 0) return -1;
    return chmod(path, (st.st_mode & 07777) | S_ISGID | S_IRWXG) == 0 ? 0 : -1;
}

int remove_file(const char *path) { return path && (unlink(path) == 0 || errno == ENOENT) ? 0 : -1; }

int make_private_file(const char *path) {
    int fd = path ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) return -1;
    const int rc = fchmod(fd, 0600);
    close(fd);
    return rc == 0 ? 0 : -1;
}
