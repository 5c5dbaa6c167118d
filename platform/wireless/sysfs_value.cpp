#include "platform/wireless/sysfs_value.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/utils/files.h"
#include "platform/utils/strings.h"

int getValueFromPath(const char *fmt, int i, const char *scanfmt, int *out) {
    if (!fmt || !scanfmt || !out) return -1;
    char path[256];
    // The format is the caller's fixed text with one number in it.
    snprintf(path, sizeof path, fmt, i);
    std::optional<std::string> text = read_file(path);
    if (!text) return -1;
    return sscanf(text->c_str(), scanfmt, out) == 1 ? 0 : -1;
}
