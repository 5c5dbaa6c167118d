// The `filter` command (cron: "/sbin/filter add|del N") and `filtersync`,
// which switch scheduled access restrictions on and off between builds.
#include <cstdio>
#include <cstdlib>

#include "firewall/firewall.h"
#include "firewall/schedule.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"

namespace {
// Switches numbered access restrictions on or off, by command or by the clock. filter_main applies
// one explicit add or del; filtersync_main compares what the schedule says now with the
// tod<N>_enabled settings and toggles just the rules that differ, updating the setting before the
// toggle.
constexpr int RESTRICTION_RULES = 20;
}

int filter_main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: filter [add|del] number\n");
        return -1;
    }
    int n = atoi(argv[2]);
    // atoi gives 0 for text that is not a number, so such input ends here like 0 or 21 does, with
    // a success code.
    if (n <= 0 || n > RESTRICTION_RULES)
        return 0;
    std::string action = argv[1];
    if (action == "add")
        toggle_restriction(true, n);
    else if (action == "del")
        toggle_restriction(false, n);
    return 0;
}

int filtersync_main(int, char **) {
    if (!f_exists(RULE_STATE_FILE))
        return 0;
    set_schedule_clock();
    int state[RESTRICTION_RULES + 1];
    bool change = false;
    for (int n = 1; n <= RESTRICTION_RULES; ++n) {
        // This pass only collects, so the fast path is stopped once before the changes and started
        // once after them. State 2 with the flag off means switch on, 0 with the flag on means
        // switch off; other values change nothing.
        state[n] = rule_active_now(n);
        bool enabled = nvram_nmatch("1", "tod%d_enabled", n);
        change |= (state[n] == 2 && !enabled) || (state[n] == 0 && enabled);
    }
    bool fast_path = nvram_invmatch("sfe", "0");
    if (change && fast_path)
        stop_sfe();
    for (int n = 1; n <= RESTRICTION_RULES; ++n) {
        bool enabled = nvram_nmatch("1", "tod%d_enabled", n);
        if (state[n] == 2 && !enabled) {
            nvram_nset("1", "tod%d_enabled", n);
            toggle_restriction(true, n);
        } else if (state[n] == 0 && enabled) {
            nvram_unset(("tod" + std::to_string(n) + "_enabled").c_str());
            toggle_restriction(false, n);
        }
    }
    if (change && fast_path)
        start_sfe();
    return 0;
}
