// Symbolic links the system sets up (event scripts that point to /sbin/rc).
#pragma once

// Makes path a symbolic link to target, replacing a file or link already
// there. 0 on success.
int force_symlink(const char *target, const char *path);
