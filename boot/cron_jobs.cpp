// The scheduler's job files. Time fields from the settings are checked as
// crontab fields (a blank or a line break would shift text into the command
// or add jobs); a job whose fields are not valid is left out and logged. The
// commands hold no setting: the hotspot keep-alive runs a script whose values
// are percent-encoded and quoted.
#include "boot/cron_jobs.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/jffs.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/utils/syslog_host.h"
#include "platform/utils/url.h"
#include "platform/utils/volatile_file.h"

namespace {

constexpr const char *LOG_FACILITY = "cron";
constexpr const char *KEEPALIVE_SCRIPT = "/tmp/hotss_checkalive.sh";

std::string job_path(const char *name) { return std::string(CRON_JOBS_DIR) + "/" + name; }

bool cron_number(std::string_view s, int low, int high) {
    return !s.empty() && s.size() <= 2 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) &&
           std::stoi(std::string(s)) >= low && std::stoi(std::string(s)) <= high;
}

// One entry of a list: "*" or "a" or "a-b", optionally followed by "/step".
bool valid_cron_entry(std::string_view entry, int low, int high) {
    const size_t slash = entry.find('/');
    if (slash != std::string_view::npos) {
        if (!cron_number(entry.substr(slash + 1), 1, high)) return false;
        entry = entry.substr(0, slash);
    }
    if (entry == "*") return true;
    const size_t dash = entry.find('-');
    if (dash == std::string_view::npos) return cron_number(entry, low, high);
    return cron_number(entry.substr(0, dash), low, high) && cron_number(entry.substr(dash + 1), low, high);
}

// The time fields of a job when all are valid; else the job is left out.
struct TimeField {
    const char *key;
    int low, high;
};
bool valid_fields(const char *job, std::initializer_list<TimeField> fields) {
    for (const TimeField &f : fields) {
        if (valid_cron_field(nvram_safe_get(f.key), f.low, f.high)) continue;
        vl_loginfo(LOG_FACILITY, "%s is no valid time field; the job %s is left out", f.key, job);
        return false;
    }
    return true;
}
constexpr TimeField MINUTES(const char *key) { return {key, 0, 59}; }
constexpr TimeField HOURS(const char *key) { return {key, 0, 23}; }

// The keep-alive script: the query values are percent-encoded, so the quoted
// address holds nothing the shell would act on; uptime is encoded at run time.
bool write_keepalive_script() {
    const char *host = nvram_safe_get("hotss_keepalive_host");
    if (!valid_syslog_host(host)) {
        vl_loginfo(LOG_FACILITY, "hotss_keepalive_host is no host name; no hotspot keep-alive");
        return false;
    }
    const std::string query =
        "mac=" + url_encode(replaced(nvram_safe_get("wl0_hwaddr"), ':', '-')) +
        "&nasid=" + url_encode(vl_sprintf("%s_%s", nvram_safe_get("hotss_operatorid"), nvram_safe_get("hotss_locationid"))) +
        "&os_date=" + url_encode(replaced(nvram_safe_get("os_date"), ' ', '-')) + "&install=2";
    const std::string script =
        "#!/bin/sh\n"
        "uptime=$(uptime | sed -e 's/ /%20/g' -e 's/:/%3A/g' -e 's/,/%2C/g')\n"
        "/usr/bin/wget -q -O /tmp/lastup.html \"http://" + std::string(host) + "/up.php?" + query +
        "&uptime=${uptime}\"\n";
    return write_file_or_log(LOG_FACILITY, "hotspot keep-alive not scheduled", KEEPALIVE_SCRIPT, script, 0700) == 0;
}

std::string keepalive_line() {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return vl_sprintf("%d * * * * root /bin/sh %s\n", keepalive_minute(local.tm_min), KEEPALIVE_SCRIPT);
}

std::string peer_backup_lines() {
    std::string lines;
    if (nvram_matchi("pppoeserver_enabled", 1))
        lines += "1 0,12 * * * root /bin/cp /tmp/pppoe_peer.db /jffs/etc/freeradius/\n";
    if (nvram_matchi("pptpd_enable", 1))
        lines += "1 0,12 * * * root /bin/cp /tmp/pptp_peer.db /jffs/etc/freeradius/\n";
    return lines;
}

// One job file: its name and its text, or nullopt when the job is off.
struct CronJob {
    const char *name;
    std::optional<std::string> (*text)();
};

const CronJob CRON_JOBS[] = {
    {"check_ps", [] { return std::optional<std::string>("*/2 * * * * root /sbin/check_ps\n"); }},
    {"pppoe_reconnect",
     []() -> std::optional<std::string> {
         if (!nvram_matchi("reconnect_enable", 1) ||
             !valid_fields("pppoe_reconnect", {MINUTES("reconnect_minutes"), HOURS("reconnect_hours")}))
             return std::nullopt;
         return vl_sprintf("%s %s * * * root /sbin/service wan_redial start\n", nvram_safe_get("reconnect_minutes"),
                           nvram_safe_get("reconnect_hours"));
     }},
    {"check_schedules",
     []() -> std::optional<std::string> {
         if (!nvram_matchi("schedule_enable", 1) || !nvram_matchi("schedule_hour_time", 2) ||
             !valid_fields("check_schedules", {MINUTES("schedule_minutes"), HOURS("schedule_hours"),
                                               {"schedule_weekdays", 0, 7}}))
             return std::nullopt;
         return vl_sprintf("%s %s * * %s root /sbin/service run_rc_shutdown start; /sbin/reboot\n",
                           nvram_safe_get("schedule_minutes"), nvram_safe_get("schedule_hours"),
                           nvram_safe_get("schedule_weekdays"));
     }},
    {"ppp_peer_backup",
     []() -> std::optional<std::string> {
         if (!jffs_mounted()) return std::nullopt;
         return peer_backup_lines();
     }},
    {"cron_jobs",
     []() -> std::optional<std::string> {
         // The user's own crontab lines, written as given.
         const char *jobs = nvram_safe_get("cron_jobs");
         if (!*jobs) return std::nullopt;
         return std::string(jobs) + "\n";
     }},
    {"hotss_checkalive",
     []() -> std::optional<std::string> {
         if (!nvram_matchi("hotss_enable", 1) || !write_keepalive_script()) return std::nullopt;
         return keepalive_line();
     }},
};

}  // namespace

int keepalive_minute(int now) { return (now + 3) % 60; }

bool valid_cron_field(std::string_view value, int low, int high) {
    if (value.empty()) return false;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        if (!valid_cron_entry(value.substr(start, comma - start), low, high)) return false;
        start = comma + 1;
    }
    return true;
}

int write_cron_job(const char *name, std::string_view text) {
    if (mkdir_p(CRON_JOBS_DIR, 0700) != 0)
        return -1;
    return write_volatile_file(job_path(name).c_str(), text, 0644);
}

void write_cron_jobs() {
    for (const CronJob &job : CRON_JOBS) {
        const std::string path = job_path(job.name);
        remove_file(path.c_str());
        if (auto text = job.text())
            write_file_or_log(LOG_FACILITY, vl_sprintf("job %s not scheduled", job.name).c_str(), path.c_str(), *text);
    }
}
