/*
 * Wraps mount(2) and answers questions about existing mounts from /proc/self/mountinfo. The table
 * is read afresh for each query and split into lines, and the mount point of each line is
 * unescaped, so that lookups can compare plain paths. The comparison is by text, after trailing
 * slashes are dropped from the caller's path; links in it are not resolved.
 */
#include "platform/utils/mounts.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utils/fileops.h"
#include "platform/utils/files.h"

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string unescape_octal(std::string_view s) {
    // The bound check lets a backslash near the end of the text be tested without reading past it.
    auto octal = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Field 5 of a mountinfo line is the mount point.
std::optional<std::string> mount_point_of(std::string_view line) {
    // Drops the four fields before the mount point; a line with too few fields yields nothing and
    // is left out of the table.
    for (int field = 0; field < 4; ++field) {
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        line.remove_prefix(blank + 1);
    }
    return unescape_octal(line.substr(0, line.find(' ')));
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool on_other_device_than_parent(const std::string &path) {
    struct stat self, parent;
    if (stat(path.c_str(), &self) != 0 || stat((path + "/..").c_str(), &parent) != 0) return false;
    // At the root, ".." is the root itself, so device and inode are both equal; that case counts
    // as a mount point too.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The mount points of /proc/self/mountinfo in its order (oldest first).
std::optional<std::vector<std::string>> mount_table() {
    std::optional<std::string> table = read_file("/proc/self/mountinfo");
    if (!table) return std::nullopt;
    std::vector<std::string> points;
    std::string_view rest = *table;
    while (!rest.empty()) {
        size_t eol = rest.find('\n');
        if (std::optional<std::string> point = mount_point_of(rest.substr(0, eol))) points.push_back(*point);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    }
    return points;
}

size_t depth_of(const std::string &path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '/')); }

}  // namespace

int mount_fs(const char *source, const char *target, const char *type, unsigned long flags,
             const char *data) {
    return mount(source, target, type, flags, data) == 0 ? 0 : -1;
}

int bind_mount(const char *source, const char *target) {
    const int fd = open_folder_no_links(source);
    if (fd < 0) return -1;
    // The opened folder itself, whatever its path names by now.
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    const int rc = mount(held.c_str(), target, nullptr, MS_BIND, nullptr) == 0 ? 0 : -1;
    // close() may overwrite errno, and the caller needs the one from mount().
    const int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

std::vector<std::string> mount_points_below(const char *dir) {
    std::vector<std::string> below;
    if (!dir || !*dir) return below;
    // The closing slash keeps siblings out: for "/mnt" the prefix is "/mnt/", which "/mnt2" does
    // not start with. The root already ends in a slash.
    const std::string prefix = without_trailing_slashes(dir) == "/" ? "/" : without_trailing_slashes(dir) + "/";
    std::optional<std::vector<std::string>> table = mount_table();
    if (!table) return below;
    for (auto it = table->rbegin(); it != table->rend(); ++it)  // newest first
        if (it->size() > prefix.size() && it->starts_with(prefix)) below.push_back(*it);
    // More slashes mean a deeper path. The sort has to be stable so that mounts on the same folder
    // keep the newest-first order of the loop above.
    std::stable_sort(below.begin(), below.end(),
                     [](const std::string &a, const std::string &b) { return depth_of(a) > depth_of(b); });
    return below;
}

bool is_mount_point(const char *path) {
    if (!path || !*path) return false;
    const std::string wanted = without_trailing_slashes(path);
    std::optional<std::vector<std::string>> table = mount_table();
    // An unreadable table is different from one that lacks the path, hence the optional; only the
    // former falls back to comparing devices.
    if (!table) return on_other_device_than_parent(wanted);
    return std::find(table->begin(), table->end(), wanted) != table->end();
}
