// Advisory whole-file locks that the kernel releases when the holder exits
// (flock), with a bounded wait.
#pragma once

// Opens (creating it with mode 0600; never through a symbolic link, into
// another user's file or a second name of a file: own_file.h) and locks path
// exclusively, waiting at most wait_seconds. Returns the held descriptor
// (close-on-exec, so programs started meanwhile do not inherit the lock); -1
// otherwise, with errno EWOULDBLOCK when the lock is still held after the
// wait, or the reason the file could not be used.
int lock_file_wait(const char *path, int wait_seconds);
// The same, but the wait is counted per holder: it starts again whenever the
// lock changes hands (each holder marks the file with lock_file_mark_holder).
// Waiters queued behind holders that each take their time are all served,
// while a holder that keeps the lock longer than wait_seconds is gone around.
int lock_file_wait_turn(const char *path, int wait_seconds);
// Writes content as the whole file through the held descriptor.
void lock_file_mark(int fd, const char *content);
// Marks the file with this holding (process id and the moment it was taken),
// which lock_file_wait_turn watches.
void lock_file_mark_holder(int fd);
// Releases the lock and closes the descriptor; the file stays.
void unlock_file(int fd);
