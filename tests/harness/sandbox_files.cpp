// Files of the private root, the board description and the log.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "tests/harness/inside_files.h"
#include "tests/harness/sandbox.h"

namespace harness {

void Sandbox::write(std::string_view path, std::string_view content, mode_t mode) const {
    if (!InsideFiles(init_pid_, root_).write(path, content, mode))
        ADD_FAILURE() << "sandbox: cannot write " << path << ": " << strerror(errno);
}

namespace {

// Kernel files that answer for the reader's own namespaces (/proc/self,
// /proc/net, /proc/sys/net, ...) must be read by a process inside; the
// entries of one process (/proc/PID/...) read the same from anywhere.
bool answers_for_reader(std::string_view path) {
    if (path.rfind("/proc/", 0) != 0) return false;
    path.remove_prefix(6);
    return path.empty() || !isdigit(static_cast<unsigned char>(path.front()));
}

}  // namespace

std::optional<std::string> Sandbox::read(std::string_view path) const {
    if (!answers_for_reader(path)) return InsideFiles(init_pid_, root_).read(path);
    RunResult r = run({"cat", std::string(path)});
    return r.status == 0 ? std::optional(r.out) : std::nullopt;
}

bool Sandbox::exists(std::string_view path) const {
    return InsideFiles(init_pid_, root_).exists(path);
}

void Sandbox::board(const std::map<std::string, std::string> &keys) const {
    std::string text;
    for (const auto &[key, value] : keys) {
        if (key.empty() || key.find_first_of("=\n") != std::string::npos ||
            value.find('\n') != std::string::npos) {
            ADD_FAILURE() << "sandbox: board key \"" << key << "\" cannot be written as one line";
            continue;
        }
        text += key + "=" + value + "\n";
    }
    write("/etc/velmar/board", text);
}

std::vector<std::string> Sandbox::log_lines() const {
    std::vector<std::string> lines;
    std::istringstream text(read(LOG_FILE).value_or(""));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

bool Sandbox::logged(std::string_view fragment) const {
    for (const auto &line : log_lines())
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace harness
