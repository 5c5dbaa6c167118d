// The job files of the scheduler, as written into "/tmp/cron.d".
#pragma once

#include <string>
#include <string_view>

constexpr const char *CRON_JOBS_DIR = "/tmp/cron.d";

// Writes every job file from the settings: each is deleted first and written
// again only when its job is configured.
void write_cron_jobs();

// Writes one job file of another subsystem into the scheduler's folder
// (made first when cron has not made it yet), whole; 0 on success. The
// scheduler rereads the folder when it changes.
int write_cron_job(const char *name, std::string_view text);

// The minute of each hour at which the hotspot keep-alive runs, for a start
// at minute `now`: three minutes later, wrapping at the hour.
int keepalive_minute(int now);

// True when value is a crontab time field within [low, high]: '*', numbers,
// ranges "a-b", lists "a,b" and steps "/n" only.
bool valid_cron_field(std::string_view value, int low, int high);
