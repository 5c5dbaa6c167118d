// Advisory whole-file locks that the kernel releases when the holder exits
// (flock), with a bounded wait.
#pragma once

// Opens (creating it with mode 0600; never through a symbolic link or into
// another user's file) and locks path exclusively, waiting at most
// wait_seconds. Returns the held descriptor (close-on-exec, so programs
// started meanwhile do not inherit the lock); -1 when the lock is still held
// by another process after the wait, or the file cannot be opened.
int lock_file_wait(const char *path, int wait_seconds);
// Writes content as the whole file through the held descriptor.
void lock_file_mark(int fd, const char *content);
// Releases the lock and closes the descriptor; the file stays.
void unlock_file(int fd);
