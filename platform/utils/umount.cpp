/*
 * Hands its arguments to umount2 and returns its result unchanged.
 */
#include "platform/utils/umount.h"

#include <sys/mount.h>

int umount_fs(const char *target, int flags) { return umount2(target, flags); }
