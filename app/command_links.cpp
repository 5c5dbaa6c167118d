/*
 * Rewrites a call made under a linked command name into a `service` command line for the
 * dispatcher; other calls are left to the caller.
 */
#include "app/command_links.h"

#include <cstring>
#include <vector>

#include "core/dispatcher.h"

namespace {

const char *last_part(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

bool run_command_link(int argc, char **argv, int &status) {
    if (argc < 1 || !argv[0])
        return false;
    const char *called = last_part(argv[0]);
    for (const char *link : COMMAND_LINKS) {
        if (strcmp(link, called) != 0)
            continue;
        // As `service NAME main ARGS...`: the crash note, the debug lines and
        // the call are the dispatcher's.
        char program[] = "service", command[] = "main";
        std::vector<char *> args = {program, const_cast<char *>(link), command};
        args.insert(args.end(), argv + 1, argv + argc);
        // argv style needs a closing null, which the count leaves out: "/sbin/filter add 2" gives
        // six entries and a count of 5.
        args.push_back(nullptr);
        status = service_dispatch(static_cast<int>(args.size()) - 1, args.data(), service_table, service_table_size);
        return true;
    }
    return false;
}
