// Log lines: syslog, or a plain file named by VELMAR_LOG_FILE (tests read it).
//
// A file line is "FACILITY: message\n", appended with one write() on an
// O_APPEND descriptor, so lines of concurrent processes never interleave.
// A message is kept on one line: trailing line breaks are dropped and inner
// ones become blanks (values from peers cannot forge extra log lines).
#include "platform/utils/log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/utils/own_file.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *DEBUG_FACILITY = "debug";

std::string format_message(const char *fmt, va_list ap) {
    std::string msg = vl_vsprintf(fmt, ap);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r'))
        msg.pop_back();
    for (char &c : msg)
        if (c == '\n' || c == '\r')
            c = ' ';
    return msg;
}

void append_to_file(const char *path, const char *facility, const std::string &msg) {
    std::string line = std::string(facility) + ": " + msg + "\n";
    int fd = open_own_file(path, OwnFileWrite::Append, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

void emit(int priority, const char *facility, const std::string &msg) {
    // Read on every line (not cached) so a process can point it elsewhere.
    const char *file = getenv("VELMAR_LOG_FILE");
    if (file && *file) {
        append_to_file(file, facility, msg);
        return;
    }
    openlog(facility, LOG_PID, LOG_DAEMON);
    syslog(priority, "%s", msg.c_str());
    closelog();
}

// VELMAR_DEBUG, parsed once: "all", or category numbers separated by blanks
// or commas. The dispatcher asks on every call, so this must stay cheap.
struct DebugSetting {
    bool all = false;
    unsigned long long categories = 0;  // bit n: category n (0..63)
};

DebugSetting parse_debug_setting(const char *value) {
    DebugSetting s;
    if (!value)
        return s;
    const char *p = value;
    while (*p) {
        p += strspn(p, " \t,");
        size_t len = strcspn(p, " \t,");
        if (len == 0)
            break;
        if (len == 3 && strncmp(p, "all", 3) == 0) {
            s.all = true;
        } else {
            char *end = nullptr;
            long n = strtol(p, &end, 10);
            if (end == p + len && n >= 0 && n < 64)
                s.categories |= 1ULL << n;
        }
        p += len;
    }
    return s;
}

const DebugSetting &debug_setting() {
    static const DebugSetting setting = parse_debug_setting(getenv("VELMAR_DEBUG"));
    return setting;
}

}  // namespace

void vl_loginfo(const char *facility, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string msg = format_message(fmt, ap);
    va_end(ap);
    emit(LOG_INFO, facility ? facility : "service", msg);
}

void vl_logstart(const char *facility, int status) {
    if (status == 0)
        vl_loginfo(facility, "daemon successfully started");
    else
        vl_loginfo(facility, "daemon failed to start (status %d)", status);
}

bool vl_debug_enabled(int category) {
    const DebugSetting &s = debug_setting();
    if (s.all)
        return true;
    return category >= 0 && category < 64 && (s.categories >> category) & 1;
}

void vl_debug(int category, const char *fmt, ...) {
    if (!vl_debug_enabled(category))
        return;
    va_list ap;
    va_start(ap, fmt);
    std::string msg = format_message(fmt, ap);
    va_end(ap);
    fprintf(stderr, "%s\n", msg.c_str());
    emit(LOG_DEBUG, DEBUG_FACILITY, msg);
}
