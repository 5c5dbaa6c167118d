/*
 * Picks a configuration path by testing name, mount and file in that order; a null file counts as
 * empty and yields "/tmp/".
 */
#include "platform/utils/defaultconfig.h"

#include "platform/utils/files.h"
#include "platform/utils/jffs.h"

std::string getdefaultconfig(const char *service, const char *file) {
    std::string name = file ? file : "";
    std::string own = std::string(JFFS_DIR) + "/etc/" + (service && *service ? std::string(service) + "/" : "") + name;
    if (!name.empty() && jffs_mounted() && f_exists(own.c_str())) return own;
    return "/tmp/" + name;
}
