/*
 * Copies the host's FreeRADIUS tree into a sandbox, then adjusts it with shell commands run inside
 * that sandbox; the first failing step ends the work and its message is returned, while an empty
 * string means success.
 */
#include "tests/harness/freeradius_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tests/harness/host_command.h"
#include "tests/harness/layout.h"

namespace harness {

std::string install_freeradius_tree(const Sandbox &sb) {
    struct stat st;
    if (stat(HOST_FREERADIUS_TREE, &st) != 0)
        return std::string(HOST_FREERADIUS_TREE) + " is missing: install Debian's freeradius (scripts/packages.sh)";
    const std::string target = sb.host_path("/etc/freeradius");
    const std::string owner = std::to_string(layout::ID_BASE) + ":" + std::to_string(layout::ID_BASE);
    // The target must not exist yet: cp would put the tree inside an existing directory instead.
    RunResult copied = run_host({"/bin/cp", "-a", HOST_FREERADIUS_TREE, target});
    if (copied.status != 0) return "cp: " + copied.err;
    // Root's copy is given to the sandbox's root (ids mapped from ID_BASE).
    if (geteuid() == 0) {
        // -h changes symbolic links themselves, not the files they point to.
        RunResult owned = run_host({"/bin/chown", "-R", "-h", owner, target});
        if (owned.status != 0) return "chown: " + owned.err;
    }
    // Runs in array order; a failure leaves earlier changes in place.
    for (const TreeChange &change : FREERADIUS_LAYOUT) {
        RunResult r = sb.sh(change.command);
        if (r.status != 0) return std::string(change.command) + ": " + r.err;
    }
    return "";
}

}  // namespace harness
