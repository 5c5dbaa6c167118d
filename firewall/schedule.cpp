/*
 * Tells whether an access-restriction rule is in force at the current minute, and switches its
 * lan2wan jump on or off without a rebuild of the rule set. Time questions are answered from a
 * clock sampled by set_schedule_clock, which has to run first: until then the clock reads midnight
 * on a Sunday. A schedule text is parsed and checked, then its day list and time window are
 * compared with that clock. The switching half keeps one 0/1 flag per rule in the state file and
 * works out from the flags where a jump belongs in the chain.
 */
#include "firewall/schedule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "boot/cron_jobs.h"
#include "firewall/firewall.h"
#include "firewall/fw_values.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/volatile_file.h"
#include "platform/utils/strings.h"

namespace {

int clock_now = 0;
int clock_weekday = 0;

// One more than the width in parse_schedule's "%31s", for the terminating zero; the two have to
// change together.
constexpr size_t DAYS_SIZE = 32;
constexpr size_t STATE_LINE_SIZE = 100;

// Days and ranges of days, as a crontab day field takes them: the list goes
// into a cron line, and one field cron refuses makes it ignore the file.
bool valid_days(const std::string &days) {
    if (days.empty() || days.size() >= DAYS_SIZE)
        return false;
    return days.find_first_not_of("0123456789,-") == std::string::npos && valid_cron_field(days, 0, 6);
}

}  // namespace

void set_schedule_clock() {
    time_t t = time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    // 14:05 becomes 1405. Such numbers sort like times of day, but their differences are not
    // minutes.
    clock_now = local.tm_hour * 100 + local.tm_min;
    clock_weekday = local.tm_wday;
}

int schedule_now() {
    return clock_now;
}
int schedule_weekday() {
    return clock_weekday;
}

bool day_matches(const std::string &days) {
    bool marked[7] = {};
    for (const std::string &item : foreach_words(days, ",")) {
        int a, b;
        // Two numbers are read only from a range; a single day such as "3" gives one and falls to
        // the atoi branch. "1-3,6" marks 1, 2, 3 and 6, while a reversed range such as "5-1" marks
        // nothing.
        if (sscanf(item.c_str(), "%d-%d", &a, &b) == 2) {
            for (int d = a; d <= b; ++d)
                if (d >= 0 && d <= 6)
                    marked[d] = true;
        } else {
            int d = atoi(item.c_str());
            if (d >= 0 && d <= 6)
                marked[d] = true;
        }
    }
    return marked[clock_weekday];
}

bool in_time_window(int sh, int sm, int eh, int em) {
    int start = sh * 100 + sm, end = eh * 100 + em;
    if (start < end)
        return start <= clock_now && clock_now <= end;
    // A window over midnight: 22:00 to 6:00 gives start 2200 and end 600, so 2330 passes the first
    // test and 500 the second. Equal times also come here and cover the whole day.
    return clock_now >= start || clock_now <= end;
}

bool parse_schedule(const char *text, Schedule &out) {
    char days[DAYS_SIZE] = "";
    if (sscanf(text, "%d:%d %d:%d %31s", &out.sh, &out.sm, &out.eh, &out.em, days) != 5)
        return false;
    out.days = days;
    // sscanf takes line breaks for blanks and ignores what follows the fifth value, so the whole
    // text is searched for them, not just the parsed parts. The fields of out are already
    // overwritten when this fails.
    bool sane = out.sh >= 0 && out.sh <= 23 && out.eh >= 0 && out.eh <= 23 && out.sm >= 0 && out.sm <= 59 &&
                out.em >= 0 && out.em <= 59 && valid_days(out.days) && !has_line_break(text);
    if (!sane)
        fw_skip("schedule", text, "time or day list not valid");
    return sane;
}

// Compares the exact text: "0-0" with the full day counts as always, although day_matches would
// read it as Sunday only.
bool always_schedule(const char *text) {
    return strcmp(text, "0:0 23:59 0-0") == 0 || strcmp(text, "0:0 23:59 0-6") == 0;
}

int rule_active_now(int n) {
    const char *tod = nvram_nget("filter_tod%d", n);
    if (!*tod)
        return 0;
    if (always_schedule(tod))
        return 1;
    Schedule s;
    if (!parse_schedule(tod, s))
        return 0;
    return day_matches(s.days) && in_time_window(s.sh, s.sm, s.eh, s.em) ? 2 : 0;
}

// Rules count from 1, so n must be at least 1. With "1,0,1," in the file and n = 3, the flags
// before it add up to 1, and toggle_restriction inserts the jump at position 2.
int update_rule_state(bool on, int n) {
    std::optional<std::string> text = read_file(RULE_STATE_FILE);
    if (!text)
        return -1;
    std::string line = vl_cut(text->substr(0, text->find('\n')), STATE_LINE_SIZE);
    std::vector<int> values;
    for (const std::string &v : foreach_words(line, ",")) {
        if (v[0] != '0' && v[0] != '1')
            break;
        values.push_back(v[0] - '0');
    }
    int before = 0;
    for (int i = 1; i < n && i <= static_cast<int>(values.size()); ++i)
        before += values[i - 1];
    // Fills the gap with rules that are off: "1," and n = 4 switched on becomes "1,0,0,1,".
    if (static_cast<int>(values.size()) < n)
        values.resize(n, 0);
    values[n - 1] = on ? 1 : 0;
    std::string out;
    for (int v : values)
        out += std::to_string(v) + ",";
    // The file is written before the chain is touched; on failure the -1 makes toggle_restriction
    // leave the jumps as they are.
    if (write_volatile_file(RULE_STATE_FILE, out, 0644) != 0) {
        log_file_failure("firewall", vl_sprintf("access restriction %d not switched", n).c_str(), "write",
                         RULE_STATE_FILE);
        return -1;
    }
    return before;
}

void toggle_restriction(bool on, int n) {
    // The lock spans the state file and the chain, so that two cron lines firing in the same
    // minute cannot work from the same old flags.
    firewall_lock();
    int before = update_rule_state(on, n);
    if (before >= 0) {
        std::string chain = vl_sprintf("grp_%d", n);
        // Deleting first keeps a repeated "add" from leaving two jumps. The position before + 1
        // also counts on this rule's own jump being gone.
        eval_va_silence("iptables", "-D", "lan2wan", "-j", chain);
        // The position keeps the jumps in rule order; a chain shorter than
        // that (jumps removed by hand) gets the jump at its end.
        if (on && eval_va_silence("iptables", "-I", "lan2wan", std::to_string(before + 1), "-j", chain) != 0)
            eval_va("iptables", "-A", "lan2wan", "-j", chain);
    }
    firewall_unlock();
}
