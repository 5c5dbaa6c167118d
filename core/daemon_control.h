// Ending and reloading daemons, found by process name (no pid files).
#pragma once

// Results of stop_process.
enum StopResult {
    STOP_NOT_RUNNING = 0,     // no process of that name was running
    STOP_DONE = 1,            // it ran and is gone now
    STOP_STILL_RUNNING = -1,  // it survived SIGTERM and SIGKILL (e.g. stuck in the kernel)
};

// Asks every process `name` to end (SIGTERM), waits at most 2 s for it, then
// forces it (SIGKILL). `description` is the human text of the log lines,
// which go out with `name` as facility. Returns a StopResult.
int stop_process(const char *name, const char *description);

// Tells the one process that pidof() finds for `name` to reread its
// configuration (SIGHUP). 0 when signalled, -1 when none runs.
int reload_process(const char *name);
