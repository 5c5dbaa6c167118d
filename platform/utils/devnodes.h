// Device nodes.
#pragma once

#include <sys/types.h>

// Creates the character device path (major, minor) with mode; 0 on success,
// -1 with errno set (EEXIST when something is there already).
int make_char_device(const char *path, mode_t mode, unsigned major, unsigned minor);
// The same for a block device.
int make_block_device(const char *path, mode_t mode, unsigned major, unsigned minor);
