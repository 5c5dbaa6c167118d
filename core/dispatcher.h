// The service dispatcher: one command on one row of the service table.
//
//   service NAME start|stop|restart|main [ARGS...] [-f]
#pragma once

#include <cstddef>

// A row lists only the functions it has; the others are null.
struct ServiceEntry {
    const char *name = nullptr;
    void (*start)() = nullptr;
    // Settings whose values decide whether a start is needed, separated by
    // single blanks (the list is recorded and compared as it stands). The
    // row's stop clears the record of the same list (nvram_delstates), so the
    // next start always runs. NAME_deps, in the file of the row.
    const char *(*deps)() = nullptr;
    const char *(*proc)() = nullptr;  // process the running service shows (NAME_proc)
    void (*stop)() = nullptr;
    int (*main)(int argc, char **argv) = nullptr;
    void (*restart)() = nullptr;
};

extern const ServiceEntry service_table[];
extern const size_t service_table_size;

// Set by "-f" as the third argument: start even when nothing changed.
extern int service_force;

// The row called `name` (compared exactly); null when there is none.
const ServiceEntry *find_service_row(const ServiceEntry *table, size_t count, const char *name);

// Runs the command; 0 after a start, stop or restart, the main routine's
// result for "main", -1 for usage errors, unknown rows and missing functions.
int service_dispatch(int argc, char **argv, const ServiceEntry *table, size_t count);
