// Reading raw bytes from devices and binary files (EEPROMs, flash partitions).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Exactly count bytes of path from offset; nullopt when the file cannot be
// opened or holds fewer bytes there.
std::optional<std::string> read_bytes_at(const char *path, off_t offset, size_t count);
