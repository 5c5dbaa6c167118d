/*
 * Keeps the installed service table and runs a row's start or stop function from it, with one
 * shared lookup that takes the wanted function as a member pointer.
 */
#include "core/row_calls.h"

#include "core/dispatcher.h"
#include "platform/utils/log.h"

namespace {

// Installed once by main() before the dispatch; read-only afterwards.
const ServiceEntry *row_table = nullptr;
size_t row_count = 0;

int call_row(const char *name, void (*ServiceEntry::*function)(), const char *what) {
    const ServiceEntry *row = row_table ? find_service_row(row_table, row_count, name) : nullptr;
    if (!row || !(row->*function)) {
        vl_loginfo("service", "no row %s with a %s function to call", name, what);
        return -1;
    }
    (row->*function)();
    return 0;
}

}  // namespace

void install_row_table(const ServiceEntry *table, size_t count) {
    // Either argument being empty clears both, so a non-null row_table always comes with a
    // non-zero row_count.
    row_table = count ? table : nullptr;
    row_count = table ? count : 0;
}

int call_row_start(const char *name) { return call_row(name, &ServiceEntry::start, "start"); }

int call_row_stop(const char *name) { return call_row(name, &ServiceEntry::stop, "stop"); }
