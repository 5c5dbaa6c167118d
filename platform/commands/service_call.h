// Shared by the firmware commands that hand their work to `service`.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/utils/exec.h"

namespace service_call {

// Exit status for usage errors and unknown names.
constexpr int EXIT_USAGE = 255;
// Exit status when `service` itself cannot be run (as a shell reports it).
constexpr int EXIT_NOT_RUN = 127;

inline int usage(const char *text) {
    fprintf(stderr, "usage: %s\n", text);
    return EXIT_USAGE;
}

// Replaces this process by `service` with the given arguments (argv[0] is
// added); PATH decides which `service` runs, and the environment passes on
// unchanged. Returns only when the exec failed, with the exit status to use.
inline int exec_service(const char *self, std::vector<const char *> args) {
    args.insert(args.begin(), "service");
    args.push_back(nullptr);
    execvp("service", const_cast<char *const *>(args.data()));
    fprintf(stderr, "%s: cannot run service: %s\n", self, strerror(errno));
    return EXIT_NOT_RUN;
}

// The commands "CMD NAME [-f]": runs `service NAME WORD`, with "-f" handed on.
inline int row_command(int argc, char **argv, const char *word, const char *usage_text) {
    const bool force = argc == 3 && strcmp(argv[2], "-f") == 0;
    if (argc != 2 && !force) return usage(usage_text);
    if (force) return exec_service(argv[0], {argv[1], word, "-f"});
    return exec_service(argv[0], {argv[1], word});
}

// Runs `service NAME WORD` for each name in turn, each waited for; a failing
// one is reported and the rest still run. 0 when all succeeded, else 1.
template <size_t N>
int run_rows(const char *self, const char *const (&names)[N], const char *word) {
    int result = 0;
    for (const char *name : names) {
        const int status = eval_va("service", name, word);
        if (status != 0) {
            fprintf(stderr, "%s: service %s %s failed (status %d)\n", self, name, word, status);
            result = 1;
        }
    }
    return result;
}

}  // namespace service_call
