/*
 * Collects a folder's entry names into a sorted vector.
 */
#include "platform/utils/dirlist.h"

#include <dirent.h>

#include <algorithm>
#include <string_view>

std::vector<std::string> list_dir(const char *dir) {
    std::vector<std::string> names;
    DIR *d = dir ? opendir(dir) : nullptr;
    if (!d) return names;
    while (const dirent *e = readdir(d)) {
        // This view points into readdir's buffer, which the next call may overwrite, so the vector
        // stores a copy.
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}
