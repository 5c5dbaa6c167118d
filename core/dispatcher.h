// The service dispatcher: one command on one row of the service table.
//
//   service NAME start|stop|restart|main [ARGS...] [-f]
#pragma once

#include <cstddef>

struct ServiceEntry {
    const char *name;
    void (*start)();
    const char *(*deps)();  // settings whose values decide whether a start is needed
    const char *(*proc)();  // process the running service shows
    void (*stop)();
    int (*main)(int argc, char **argv);
    void (*restart)();
};

extern const ServiceEntry service_table[];
extern const size_t service_table_size;

// Set by "-f" as the third argument: start even when nothing changed.
extern int service_force;

// Runs the command; 0 after a start, stop or restart, the main routine's
// result for "main", -1 for usage errors, unknown rows and missing functions.
int service_dispatch(int argc, char **argv, const ServiceEntry *table, size_t count);
