// Calls up the floors: a row's start or stop function run by the row's name.
//
// A subsystem includes only the floors below it, but a few steps of the
// behaviour call a row of a higher floor directly (core/README.md lists
// them). Such a step names the row instead of including its header; the
// service table that main() installs answers the call. The function runs in
// this process, at once, exactly as a direct call of start_NAME / stop_NAME:
// no dependency check, no force flag, nothing recorded, no crash-handler note.
#pragma once

#include <cstddef>

struct ServiceEntry;

// The table that answers the calls (main() installs the service table);
// null or 0 rows: none, every call fails.
void install_row_table(const ServiceEntry *table, size_t count);

// Runs the start / stop function of row `name`. 0 when it ran; -1 when no
// table is installed or it has no such row or the row no such function
// (logged: a caller naming a row that is not there is a fault of the build).
int call_row_start(const char *name);
int call_row_stop(const char *name);
