/*
 * Creates device nodes with mknod, refusing a null or empty path beforehand.
 */
#include "platform/utils/devnodes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

int make_char_device(const char *path, mode_t mode, unsigned major, unsigned minor) {
    if (!path || !*path) return -1;
    // The mask keeps file type bits in mode from mixing with S_IFCHR; the process umask still
    // applies.
    return mknod(path, S_IFCHR | (mode & 07777), makedev(major, minor)) == 0 ? 0 : -1;
}

int make_block_device(const char *path, mode_t mode, unsigned major, unsigned minor) {
    if (!path || !*path) return -1;
    return mknod(path, S_IFBLK | (mode & 07777), makedev(major, minor)) == 0 ? 0 : -1;
}
