// Files in RAM-backed folders (/tmp on the router): replaced whole, but not
// synced to a disk, which they do not have; a crash loses them anyway.
#pragma once

#include <sys/types.h>

#include <string_view>

// Writes content to a new file beside path (exclusive create, mode) and
// renames it over path: readers see the old or the new file, never half of
// one. 0 on success.
int write_volatile_file(const char *path, std::string_view content, mode_t mode);
