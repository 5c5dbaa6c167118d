// Kernel modules: insmod/rmmod one module at a time, in list order.
//
// A module is loaded when /sys/module/NAME exists (the kernel writes "_" for
// "-" there, and treats both alike in module names). insmod looks NAME.ko up
// in the module tree of the running kernel and skips, running nothing, a
// module that is loaded already or that the tree does not have.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "platform/utils/dirlist.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *LOADED_MODULES_DIR = "/sys/module";

// The module's name as the kernel keeps it.
std::string module_key(std::string_view name) {
    std::string key(name);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

// Module names are plain words; anything else never reaches a path or a command.
bool valid_module_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

bool is_loaded(const char *loaded_dir, std::string_view name) {
    return f_exists((std::string(loaded_dir) + "/" + module_key(name)).c_str());
}

bool is_dir_entry(const std::string &path, const dirent *e) {
    if (e->d_type != DT_UNKNOWN)
        return e->d_type == DT_DIR;  // symbolic links (build/, source/) are not followed
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Walks the tree once and fills in the path of each wanted module key that
// is still empty (the first file found wins).
void find_modules(const std::string &dir, std::map<std::string, std::string> &wanted) {
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent *e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + e->d_name;
        if (is_dir_entry(path, e)) {
            find_modules(path, wanted);
        } else if (name.size() > 3 && name.substr(name.size() - 3) == ".ko") {
            auto it = wanted.find(module_key(name.substr(0, name.size() - 3)));
            if (it != wanted.end() && it->second.empty())
                it->second = path;
        }
    }
    closedir(d);
}

std::vector<std::string> module_names(const char *modules) {
    std::vector<std::string> names;
    for (std::string &name : foreach_words(modules ? modules : "", " \t\n")) {
        if (valid_module_name(name))
            names.push_back(std::move(name));
        else
            vl_loginfo("modules", "bad module name skipped: %s", name.c_str());
    }
    return names;
}

std::string running_module_tree() {
    utsname u;
    if (uname(&u) != 0)
        return {};
    return std::string("/lib/modules/") + u.release;
}

}  // namespace

int insmod_from(const char *modules, const char *module_tree, const char *loaded_dir) {
    std::vector<std::string> names = module_names(modules);
    std::map<std::string, std::string> paths;  // module key -> file
    for (const std::string &name : names)
        if (!is_loaded(loaded_dir, name))
            paths[module_key(name)];
    if (paths.empty())
        return 0;
    find_modules(module_tree, paths);
    int failed = 0;
    for (const std::string &name : names) {
        auto it = paths.find(module_key(name));
        if (it != paths.end() && !it->second.empty() && !is_loaded(loaded_dir, name) &&
            eval_va("insmod", it->second) != 0)
            ++failed;
    }
    return failed;
}

void rmmod_from(const char *modules, const char *loaded_dir) {
    for (const std::string &name : module_names(modules))
        if (is_loaded(loaded_dir, name))
            eval_va("rmmod", name);
}

int insmod(const char *modules) {
    return insmod_from(modules, running_module_tree().c_str(), LOADED_MODULES_DIR);
}

void rmmod(const char *modules) {
    rmmod_from(modules, LOADED_MODULES_DIR);
}

std::vector<std::string> loaded_modules() {
    return list_dir(LOADED_MODULES_DIR);
}
