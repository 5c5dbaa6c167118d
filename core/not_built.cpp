// Scaffolding: the row functions whose services are not built yet. Each says so
// on standard error and returns (a main routine returns 1). An entry is deleted here when its
// service is built; this file shrinks to nothing.
//
// This is the one file below app/ that may include the subsystem headers.
// Every row is built now: no entry is left, and the helpers stay for a row
// that is added before its service.
#include <unistd.h>

#include <cstring>

namespace {
[[maybe_unused]] void report_not_built(const char *fn) {
    // One write: concurrent callers never interleave their lines.
    char line[128];
    size_t n = strlen(fn);
    if (n > sizeof line - 17) n = sizeof line - 17;
    memcpy(line, fn, n);
    memcpy(line + n, ": not built yet\n", 16);
    ssize_t ignored = write(STDERR_FILENO, line, n + 16);
    (void)ignored;
}
}  // namespace

#define NOT_BUILT(fn) \
    void fn() { report_not_built(#fn); }
#define NOT_BUILT_MAIN(fn)        \
    int fn(int, char **) {        \
        report_not_built(#fn);    \
        return 1;                 \
    }
