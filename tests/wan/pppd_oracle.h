// The real pppd's option parser as the oracle for generated option files.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace wan_test {

// The oracle leaves out these lines, each for its reason:
//  - "plugin ...", "nic-IF" and the PPPoE service line: this kernel has no
//    PPPoE, the plug-in refuses to load, and without it these are no options;
//  - "mppc", "nomppc", "mppe required,stateless": options and syntax of the
//    firmware's own pppd build;
//  - "chap-secrets PATH", "pap-secrets PATH": the firmware's pppd reads the
//    secrets files named there; Debian's knows only its fixed paths.
inline constexpr const char *PPPD_ORACLE_FILTER =
    "grep -v -e '^plugin ' -e '^nic-' -e '^ rp_pppoe_service ' -e '^ host-uniq ' -e '^mppc$' -e '^nomppc$' "
    "-e '^mppe ' -e '^chap-secrets ' -e '^pap-secrets '";

// Runs a private copy of the real pppd (Debian's is set-uid root for group
// dip, and the pppd in PATH is a shim) with `dryrun dump` on the filtered
// file; pppd needs a /dev/ppp to get that far. extra: more command-line
// options (e.g. a pty, so that no device is needed). The dump is in .out.
inline harness::RunResult pppd_dryrun(const harness::Sandbox &sb, const std::string &path,
                                      const std::vector<std::string> &extra = {}) {
    sb.sh("touch /dev/ppp && cp /usr/sbin/pppd /tmp/pppd-oracle && chmod 0755 /tmp/pppd-oracle");
    sb.sh(std::string(PPPD_ORACLE_FILTER) + " " + path + " > /tmp/oracle.options");
    std::vector<std::string> argv = {"/tmp/pppd-oracle", "file", "/tmp/oracle.options"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"dryrun", "dump", "nodetach"});
    harness::RunResult r = sb.run(argv);
    r.out += r.err;  // the dump goes to standard error
    return r;
}

}  // namespace wan_test
