// Opening a file for writing where other users may create names too (/tmp,
// /var/tmp): never through a symbolic link, never into a file another user
// owns or a second name (hard link) of a file, so that a name planted there
// cannot make root write, truncate or append somewhere else.
#pragma once

#include <sys/types.h>

enum class OwnFileWrite {
    Truncate,   // write from the start; the file is emptied once it is known to be ours
    Append,     // every write goes to the end
    ReadWrite,  // read and write, nothing emptied (lock files)
};

// Opens path (creating it with mode when missing) and returns the descriptor
// (close-on-exec, blocking). -1 with errno when path is a symbolic link
// (ELOOP), a regular file or FIFO owned by another user or with more than one
// name (EPERM), a folder (EISDIR) or anything else that is no plain file
// (EPERM). Character devices (/dev/null, the console) are taken as they are:
// only root can make them. Safe to call from a signal handler.
int open_own_file(const char *path, OwnFileWrite how, mode_t mode);

// True when path itself (a symbolic link is not followed) is a regular file
// of this process's user with one name that no other user may write: a
// script root may run from a shared folder without running what someone
// else planted there.
bool own_script(const char *path);
