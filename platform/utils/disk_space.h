// Free space of file systems.
#pragma once

#include <cstdint>

// Bytes an unprivileged writer may still use on the file system that holds
// path (statvfs: available blocks times the fragment size); 0 when path
// cannot be examined.
uint64_t freediskSpace(const char *path);
