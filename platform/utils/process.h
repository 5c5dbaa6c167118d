// Finding and signalling processes by name, over /proc.
//
// A process matches a name when the kernel's process name (comm, 15
// characters) or the base name of its argv[0] equals it. Zombies never match.
#pragma once

#include <sys/types.h>

#include <vector>

// A process id of that name (the lowest), or -1 when none runs.
pid_t pidof(const char *name);
// Every process id of that name.
std::vector<pid_t> pidsof(const char *name);
// Process pid runs under that name (the same match as pidof).
bool pid_is_named(pid_t pid, const char *name);
// Signals every process of that name; returns how many were signalled.
int killall(const char *name, int sig);
// Signals one process; 0 on success, -1 when it is gone or not ours.
int kill_pid(pid_t pid, int sig);
