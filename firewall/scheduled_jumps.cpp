// The lan2wan jumps of the access-restriction rules that are on at build
// time, with the cron lines that switch scheduled rules on and off later.
//
// The cron lines go into a job file of the scheduler's own folder, which
// cron reads and rereads when it changes. They run "/sbin/filter", a link to
// `service`, which runs iptables: cron's own PATH has no sbin folder, so
// the file sets the system's.
#include <string>
#include <vector>

#include "boot/cron_jobs.h"
#include "firewall/builders.h"
#include "firewall/rule_file.h"
#include "firewall/schedule.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/volatile_file.h"
#include "platform/utils/strings.h"

namespace {

constexpr int RESTRICTION_RULES = 20;
constexpr const char *CRON_JOB = "access_restrictions";
constexpr const char *CRON_PATH = "PATH=/sbin:/bin:/usr/sbin:/usr/bin\n";

}  // namespace

bool write_scheduled_jumps(const FwContext &) {
    set_schedule_clock();
    std::string state, crontab = CRON_PATH;
    std::vector<int> jumps;
    for (int n = 1; n <= RESTRICTION_RULES; ++n) {
        int v = 0;
        const char *tod = nvram_nget("filter_tod%d", n);
        Schedule s;
        if (!*nvram_nget("filter_rule%d", n)) {
            v = 0;
        } else if (!*tod) {
            jumps.push_back(n);
        } else if (always_schedule(tod)) {
            jumps.push_back(n);
            v = 1;
        } else if (parse_schedule(tod, s)) {
            crontab += vl_sprintf("%02d %2d * * %s root /sbin/filter add %d\n", s.sm, s.sh, s.days.c_str(), n);
            crontab += vl_sprintf("%02d %2d * * %s root /sbin/filter del %d\n", s.em, s.eh, s.days.c_str(), n);
            if (day_matches(s.days) && in_time_window(s.sh, s.sm, s.eh, s.em)) {
                jumps.push_back(n);
                v = 1;
            }
        }
        state += vl_sprintf("%d,", v);
    }
    if (write_volatile_file(RULE_STATE_FILE, state, 0644) != 0) {
        log_file_failure("firewall", "access restrictions left out", "write", RULE_STATE_FILE);
        return false;
    }
    if (write_cron_job(CRON_JOB, crontab) != 0) {
        const std::string job = std::string(CRON_JOBS_DIR) + "/" + CRON_JOB;
        log_file_failure("firewall", "access restrictions left out", "write", job.c_str());
        return false;
    }
    for (int n : jumps)
        emit_chain_rule("lan2wan -j grp_%d", n);
    return true;
}
