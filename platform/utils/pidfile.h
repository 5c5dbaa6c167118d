// Daemons found through their pid files.
#pragma once

#include <sys/types.h>

// The decimal process id at the start of path; -1 when the file cannot be
// read or holds no positive number.
pid_t read_pid_file(const char *path);
// Sends sig to pid only when that process runs under name (as pidof() names
// processes), so a stale pid file never hits an unrelated process.
// 0 when signalled, -1 otherwise.
int signal_pid_named(pid_t pid, const char *name, int sig);
