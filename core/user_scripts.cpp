#include "core/user_scripts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/dirlist.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/led.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *LOG_FACILITY = "user_scripts";

// Searched in this order by run_user_scripts_all.
constexpr const char *SCRIPT_DIRS[] = {
    "/etc/config",
    "/jffs/etc/config",
    "/mmc/etc/config",
    "/tmp/etc/config",
    "/usr/local/etc/config",
    "/sd/etc/config",
    "/opt/etc/init.d",
};

// Boot-time rcS files, run before the ".startup" scripts.
constexpr const char *RCS_FILES[] = {
    "/etc/init.d/rcS",
    "/opt/etc/init.d/rcS",
    "/jffs/etc/init.d/rcS",
    "/mmc/etc/init.d/rcS",
};

// A script path has always lived in a 128-byte buffer; a longer path is not
// the script the user named, so it is skipped rather than cut.
constexpr size_t SCRIPT_PATH_MAX = 127;
// Hidden script files "/tmp/.<key>" are named in a 100-byte buffer.
constexpr size_t RC_PATH_SIZE = 100;

// The classic numbered patterns: letter, then two more characters of the set,
// then one that is not in it ("S10name" and "S05x" qualify, "S5x" and
// "S100x" do not).
struct NumberedPattern {
    const char *pattern;
    char letter;
};
constexpr NumberedPattern NUMBERED[] = {{"S**", 'S'}, {"K**", 'K'}};

bool numbered_name(std::string_view name, char letter) {
    const std::string set = std::string(1, letter) + "1234567890";
    auto in_set = [&](char c) { return set.find(c) != std::string::npos; };
    return name.size() >= 4 && name[0] == letter && in_set(name[1]) && in_set(name[2]) &&
           !in_set(name[3]);
}

bool owner_executable(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

std::string rc_script_path(const char *key) { return vl_cut(vl_sprintf("/tmp/.%s", key), RC_PATH_SIZE); }

// Writes the script of setting `key` and runs it with args when its file
// exists (an earlier one stays when the setting is empty).
template <typename... Args>
void run_rc_script(const char *key, const Args &...args) {
    write_rc_script(key);
    const std::string path = rc_script_path(key);
    if (f_exists(path.c_str())) eval_va(path.c_str(), args...);
}

}  // namespace

void run_user_scripts(const char *dir, const char *pattern) {
    const NumberedPattern *numbered = nullptr;
    for (const NumberedPattern &n : NUMBERED) {
        if (strcmp(pattern, n.pattern) == 0) numbered = &n;
    }
    for (const std::string &name : list_dir(dir)) {
        const bool by_number = numbered && numbered_name(name, numbered->letter);
        if (!by_number && !std::string_view(name).ends_with(pattern)) continue;

        const std::string path = vl_sprintf("%s/%s", dir, name.c_str());
        if (path.size() > SCRIPT_PATH_MAX) {
            vl_loginfo(LOG_FACILITY, "skipping %s: path longer than %zu characters", path.c_str(),
                       SCRIPT_PATH_MAX);
            continue;
        }
        if (by_number && !owner_executable(path)) continue;
        eval_va_silence(path.c_str());
    }
}

void run_user_scripts_all(const char *pattern) {
    for (const char *dir : SCRIPT_DIRS) run_user_scripts(dir, pattern);
}

void write_rc_script(const char *key) {
    const std::string value = nvram_safe_get(key);
    if (value.empty()) return;

    std::string script;
    if (value.size() < 3 || !value.starts_with("#!")) script = "#!/bin/sh\n";
    std::copy_if(value.begin(), value.end(), std::back_inserter(script), [](char c) { return c != '\r'; });

    // Created executable and whole: no moment where another process could
    // read half of it or put its own file in its place before it runs.
    const std::string path = rc_script_path(key);
    write_file_or_log(LOG_FACILITY, vl_sprintf("%s not written", key).c_str(), path.c_str(), script, 0700);
}

void run_firewall_scripts() {
    run_user_scripts_all(".firewall");
    write_rc_script("rc_firewall");
    if (f_exists("/tmp/.rc_firewall")) {
        setenv("PATH", "/sbin:/bin:/usr/sbin:/usr/bin", 1);
        vl_system("/tmp/.rc_firewall");
    }
}

void start_modules() { run_user_scripts_all(".startup"); }
void stop_modules() {}

void start_wanup() { run_user_scripts_all(".wanup"); }

void start_run_rc_startup() {
    run_rc_script("rc_startup");
    run_user_scripts("/opt/etc/init.d", "S**");
}
void stop_run_rc_startup() {}

void start_run_rc_shutdown() {
    led_control(1, LED_ON);
    run_user_scripts_all("K**");
    run_rc_script("rc_shutdown");
}
void stop_run_rc_shutdown() {}

// The storage event that started us names its reason and mount point in
// USB_REASON and USB_DEV; the two settings, which a later event can
// overwrite, are the fallback. The script gets both as arguments and in its
// environment.
void start_run_rc_usb() {
    const char *reason = getenv("USB_REASON");
    const char *dev = getenv("USB_DEV");
    const std::string why = reason ? reason : nvram_safe_get("usb_reason");
    const std::string where = dev ? dev : nvram_safe_get("usb_dev");
    setenv("USB_REASON", why.c_str(), 1);
    setenv("USB_DEV", where.c_str(), 1);
    run_rc_script("rc_usb", why, where);
    nvram_unset("usb_reason");
    nvram_unset("usb_dev");
}
void stop_run_rc_usb() {}

void start_modules_wait() {
    for (const char *rcs : RCS_FILES) eval_va(rcs);
    start_modules();

    // Provided for the user's scripts, not run.
    const std::string custom = nvram_safe_get("rc_custom");
    if (!custom.empty())
        write_file_or_log(LOG_FACILITY, "rc_custom not written", "/tmp/.rc_custom", custom, 0700);

    start_run_rc_startup();
}
