// Schedules of the access-restriction rules ("filter_tod<N>": "sh:sm eh:em
// days") and the state file "/tmp/.rule" of the jumps they switched on.
#pragma once

#include <string>

constexpr const char *RULE_STATE_FILE = "/tmp/.rule";

struct Schedule {
    int sh = 0, sm = 0, eh = 0, em = 0;
    std::string days;  // "1-5", "0,6", ...
};

// The run-wide clock: hour * 100 + minute and weekday (0 = Sunday), local time.
void set_schedule_clock();
int schedule_now();
int schedule_weekday();

bool day_matches(const std::string &days);
bool in_time_window(int sh, int sm, int eh, int em);
// A schedule that gives its five values, with hours, minutes and days that
// can stand in a cron line.
bool parse_schedule(const char *text, Schedule &out);
bool always_schedule(const char *text);
// 0 inactive, 1 always (or no schedule), 2 active now by its schedule.
int rule_active_now(int n);
// Number of rules before n marked on in the state file; -1 without it.
int update_rule_state(bool on, int n);
void toggle_restriction(bool on, int n);
