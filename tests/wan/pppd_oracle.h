// The real pppd's option parser as the oracle for generated option files
// (the WAN links' and the PPTP and PPPoE servers').
#pragma once

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace wan_test {

// The oracle leaves out exactly the lines these patterns (grep -e) match,
// each for its reason:
inline constexpr const char *PPPD_ORACLE_DROPS[] = {
    // This kernel has no PPPoE: the PPPoE plug-in refuses to load, and
    // without it its options (nic-IF, the service line) are no options.
    "^plugin .*pppoe", "^nic-", "^ rp_pppoe_service ", "^ host-uniq ",
    // Compression and encryption options and syntax of the firmware's own
    // pppd build (Debian's has no MPPC or LZS, and spells MPPE otherwise).
    "^mppc$", "^nomppc$", "^lzs$", "^nolzs$", "^mppe ",
    // The firmware's pppd ignores the Windows domain part of a peer's name;
    // Debian's build has no such option.
    "^ms-ignore-domain$",
    // The firmware's pppd reads the secrets files named there; Debian's
    // knows only its fixed paths (server_dryrun puts the file there).
    "^chap-secrets ", "^pap-secrets ",
};

inline std::string pppd_oracle_filter() {
    std::string filter = "grep -v";
    for (const char *pattern : PPPD_ORACLE_DROPS) filter += std::string(" -e '") + pattern + "'";
    return filter;
}

// Runs a private copy of the real pppd (Debian's is set-uid root for group
// dip, and the pppd in PATH is a shim) with `dryrun dump` on the filtered
// file; pppd needs a /dev/ppp to get that far. extra: more command-line
// options (e.g. a pty, so that no device is needed). The dump is in .out.
inline harness::RunResult pppd_dryrun(const harness::Sandbox &sb, const std::string &path,
                                      const std::vector<std::string> &extra = {}) {
    sb.sh("touch /dev/ppp && cp /usr/sbin/pppd /tmp/pppd-oracle && chmod 0755 /tmp/pppd-oracle");
    sb.sh(pppd_oracle_filter() + " " + path + " > /tmp/oracle.options");
    std::vector<std::string> argv = {"/tmp/pppd-oracle", "file", "/tmp/oracle.options"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"dryrun", "dump", "nodetach"});
    harness::RunResult r = sb.run(argv);
    r.out += r.err;  // the dump goes to standard error
    return r;
}

}  // namespace wan_test
