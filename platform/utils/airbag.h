// Crash handler: on a fatal signal, reports the step in progress and a
// backtrace on standard error and in AIRBAG_CRASH_FILE, then dies by the same
// signal.
#pragma once

constexpr const char *AIRBAG_CRASH_FILE = "/tmp/service.crash";

void airbag_init();
// Records the step in progress (kept up to 63 characters).
void airbag_setpostinfo(const char *step);
