/*
 * Copies files one level deep, reading each whole into memory and replacing its target through
 * write_file_atomic; one that fails is skipped and not counted.
 */
#include "platform/utils/dir_copy.h"

#include <sys/stat.h>

#include <string>

#include "platform/utils/dirlist.h"
#include "platform/utils/files.h"

int copy_dir_files(const char *src, const char *dst) {
    int copied = 0;
    for (const std::string &name : list_dir(src)) {
        if (name[0] == '.') continue;
        const std::string from = std::string(src) + "/" + name, to = std::string(dst) + "/" + name;
        struct stat st;
        // stat follows links, so a link to a regular file is copied as a file.
        if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        auto text = read_file(from.c_str());
        if (text && write_file_atomic(to.c_str(), *text, st.st_mode & 07777) == 0) ++copied;
    }
    return copied;
}
