#include "platform/utils/action.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "platform/utils/files.h"

int check_action() {
    std::optional<std::string> text = read_file(ACTION_FILE);
    if (!text)
        return 0;
    long pid = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), pid);
    if (ec != std::errc() || pid <= 0 || end == text->data())
        return 0;
    // Signal 0 only asks whether the process exists; EPERM means it does.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? 1 : 0;
}
