// The time zone of the daemons this process starts.
#pragma once

// Sets TZ in this process's environment from the setting `time_zone` (a
// POSIX TZ text such as "CET-1CEST,M3.5.0,M10.5.0/3"), so daemons started
// afterwards log and compute local times in it. A missing or malformed value
// leaves TZ unset (UTC).
void update_timezone();
