#include "platform/utils/symlink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

int force_symlink(const char *target, const char *path) {
    if (!target || !path)
        return -1;
    // A new link beside the old one, renamed over it: never a moment without one.
    std::string temp = std::string(path) + ".new-link";
    unlink(temp.c_str());
    if (symlink(target, temp.c_str()) != 0)
        return -1;
    if (rename(temp.c_str(), path) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return -1;
    }
    return 0;
}
