/*
 * Reads a process id from a pid file and signals a process only after its name has been matched.
 */
#include "platform/utils/pidfile.h"

#include <signal.h>

#include <charconv>
#include <optional>
#include <string>

#include "platform/utils/files.h"
#include "platform/utils/process.h"

pid_t read_pid_file(const char *path) {
    std::optional<std::string> text = path ? read_file(path) : std::nullopt;
    if (!text)
        return -1;
    const char *begin = text->data();
    // from_chars skips no leading blanks itself.
    while (begin < text->data() + text->size() && (*begin == ' ' || *begin == '\t'))
        ++begin;
    long pid = 0;
    // Parsing stops at the first non-digit, so "812\n" gives 812; overflow or a missing number
    // gives -1.
    auto [end, ec] = std::from_chars(begin, text->data() + text->size(), pid);
    return ec == std::errc() && end != begin && pid > 0 ? static_cast<pid_t>(pid) : -1;
}

int signal_pid_named(pid_t pid, const char *name, int sig) {
    if (!pid_is_named(pid, name))
        return -1;
    return kill(pid, sig) == 0 ? 0 : -1;
}
