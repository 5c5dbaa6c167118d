/*
 * Checks, creates, removes and changes the permissions of files and folders. grant_folder_to_group
 * gets its descriptor from open_folder_no_links and makes its changes through that alone, so
 * swapping the path afterwards cannot redirect them.
 */
#include "platform/utils/fileops.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/utils/log.h"
#include "platform/utils/own_file.h"

bool can_append(const char *path) {
    int fd = path ? open_own_file(path, OwnFileWrite::Append, 0644) : -1;
    if (fd < 0) return false;
    close(fd);
    return true;
}

int set_file_mode(const char *path, mode_t mode) { return path && chmod(path, mode) == 0 ? 0 : -1; }

int open_folder_no_links(const char *path) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Zeroed because openat2 rejects a structure with unknown bits set.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    // Only a missing system call leads to the fallback; other failures, a refused link among them,
    // go back with errno as set.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // Kernels before 5.6: only the last component can be held to no link.
    static bool said = false;
    if (!said) {
        said = true;
        vl_loginfo("files", "this kernel cannot refuse links inside a path; only the folder itself is checked");
    }
    return open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int grant_folder_to_group(const char *path, gid_t gid) {
    const int fd = open_folder_no_links(path);
    if (fd < 0) return -1;
    struct stat st;
    // The group changes before the mode, so the old group never gains write access. A folder with
    // mode 0755 ends as 02775.
    int rc = fstat(fd, &st) == 0 && fchown(fd, static_cast<uid_t>(-1), gid) == 0 &&
                     fchmod(fd, (st.st_mode & 07777) | S_ISGID | S_IRWXG) == 0
                 ? 0
                 : -1;
    const int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

// A missing file counts as success, so repeated removal is harmless.
int remove_file(const char *path) { return path && (unlink(path) == 0 || errno == ENOENT) ? 0 : -1; }

int make_private_file(const char *path) {
    int fd = path ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) return -1;
    // The mode given to open applies only to a new file; this also narrows one that existed with
    // wider permissions.
    const int rc = fchmod(fd, 0600);
    close(fd);
    return rc == 0 ? 0 : -1;
}
