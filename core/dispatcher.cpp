/*
 * Finds one table row by name and runs the function that the command word picks. A start goes
 * through a check of the recorded settings and the row's process, which service_force overrides;
 * stop, restart and main call their function directly. The name reaches the crash handler before
 * the lookup, so a crash inside the row's function is reported under it.
 */
#include "core/dispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/nvram/nvram.h"
#include "platform/utils/airbag.h"
#include "platform/utils/log.h"
#include "platform/utils/process.h"
#include "platform/utils/strings.h"

int service_force = 0;

namespace {

constexpr int DEBUG_DISPATCH = 2;
constexpr size_t LISTING_BUFFER = 128;

// Name and flags, with the tab count chosen by the length of the name.
void print_row(const char *name, const char *flags) {
    size_t len = strlen(name);
    // With tab stops every 8 columns the flags start at column 32 for names up to 23 characters: a
    // 7-character name ends at column 15 and needs three tabs, a 15-character one ends at 23 and
    // needs two.
    if (len > 15)
        printf("\t%s\t%s\n", name, flags);
    else if (len >= 8)
        printf("\t%s\t\t%s\n", name, flags);
    else
        printf("\t%s\t\t\t%s\n", name, flags);
}

int usage(const char *prog, const ServiceEntry *table, size_t count) {
    printf("%s servicename start|stop|restart|main args... [-f]\n", prog);
    printf("options:\n");
    printf("-f : force start of service, no matter if neccessary\n");
    printf("List of services:\n");
    for (size_t i = 0; i < count; ++i) {
        const ServiceEntry &row = table[i];
        // Rows that have only a main routine appear in the second list instead.
        if (!row.start && !row.stop) continue;
        char flags[LISTING_BUFFER] = {};
        if (row.start) vl_strncat(flags, "[start] ", LISTING_BUFFER);
        if (row.stop) vl_strncat(flags, "[stop] ", LISTING_BUFFER);
        if (row.restart)
            vl_strncat(flags, "[restart] (native) ", LISTING_BUFFER);
        else if (row.start && row.stop)
            vl_strncat(flags, "[restart] (emulated) ", LISTING_BUFFER);
        print_row(row.name, flags);
    }
    printf("\nList of main routines:\n");
    for (size_t i = 0; i < count; ++i)
        if (table[i].main) print_row(table[i].name, "[main]");
    return -1;
}

// Starts a dependency-checked row only when a listed setting changed since
// the last recorded start, its process is gone, or the start is forced.
void start_if_needed(const ServiceEntry &row) {
    if (!row.deps) {
        row.start();
        return;
    }
    const char *deps = row.deps();
    vl_debug(DEBUG_DISPATCH, "%s_deps exists, check nvram params %s\n", row.name, deps);
    int changed = nvram_states(deps);
    // Looked at only while the settings are unchanged. A service switched off by its settings has
    // no process either, so its start function runs on every request and must itself decide to
    // return, as start_telnetd does.
    if (!changed && row.proc) {
        vl_debug(DEBUG_DISPATCH, "%s_proc exists, check process\n", row.name);
        if (pidof(row.proc()) == -1) {
            vl_debug(DEBUG_DISPATCH, "process died or is not existing, trigger restart\n");
            changed = 1;
        }
    }
    if (!changed && !service_force) return;
    row.start();
    // Recorded again after the start, because start functions such as start_telnetd call their
    // stop first, and that deletes the record of this list.
    nvram_states(deps);
}

int call_main(const ServiceEntry &row, int argc, char **argv) {
    vl_debug(DEBUG_DISPATCH, "call main for %s\n", row.name);
    // The routine sees the service name as its argv[0] and the arguments
    // after the command word; the vector is null-terminated.
    int count = argc - 2;
    // For `service foo main a b` argc is 5 and count 3: args holds foo, a, b and the null, so argc
    // slots are enough.
    char **args = static_cast<char **>(vl_malloc(sizeof(char *) * argc));
    args[0] = argv[1];
    for (int i = 3; i < argc; ++i) args[i - 2] = argv[i];
    args[count] = nullptr;
    int result = row.main(count, args);
    free(args);
    return result;
}

}  // namespace

const ServiceEntry *find_service_row(const ServiceEntry *table, size_t count, const char *name) {
    for (size_t i = 0; i < count; ++i)
        if (strcmp(table[i].name, name) == 0) return &table[i];
    return nullptr;
}

int service_dispatch(int argc, char **argv, const ServiceEntry *table, size_t count) {
    airbag_init();
    if (argc <= 2) return usage(argv[0], table, count);

    const char *name = argv[1];
    const char *command = argv[2];
    vl_debug(DEBUG_DISPATCH, "call service for %s\n", name);
    // The usage check leaves argc at 3 or more, so any other value than 3 means argv[3] exists. A
    // main routine still receives the flag among its arguments.
    if (argc != 3 && strcmp(argv[3], "-f") == 0) service_force = 1;
    airbag_setpostinfo(name);

    const ServiceEntry *row = find_service_row(table, count, name);
    if (!row) {
        vl_debug(DEBUG_DISPATCH, "function %s_%s not found\n", command, name);
        fprintf(stderr, "method %s not found\n", name);
        return -1;
    }

    if (strcmp(command, "start") == 0 && row->start) {
        vl_debug(DEBUG_DISPATCH, "call start for %s\n", name);
        start_if_needed(*row);
        // Also 0 when the check found no start necessary.
        return 0;
    }
    if (strcmp(command, "stop") == 0 && row->stop) {
        vl_debug(DEBUG_DISPATCH, "call stop for %s\n", name);
        row->stop();
        return 0;
    }
    if (strcmp(command, "restart") == 0 && (row->restart || (row->start && row->stop))) {
        vl_debug(DEBUG_DISPATCH, "call restart for %s\n", name);
        if (row->restart) {
            row->restart();
        } else {
            // Emulated: no dependency or process check, nothing recorded.
            row->stop();
            row->start();
        }
        return 0;
    }
    if (strcmp(command, "main") == 0 && row->main) return call_main(*row, argc, argv);

    vl_debug(DEBUG_DISPATCH, "function %s_%s not found\n", command, name);
    return -1;
}
