/*
 * Starts from the plain targets of LogTargets and replaces them only when logging is enabled with
 * a positive level.
 */
#include "platform/utils/log_targets.h"

#include "platform/nvram/nvram.h"

LogTargets log_targets() {
    LogTargets t;
    const int level = nvram_geti("log_level");
    if (!nvram_matchi("log_enable", 1) || level <= 0) return t;
    t.level = level;
    t.drop = "logdrop";
    t.accept = level >= 2 ? "logaccept" : "ACCEPT";
    t.reject = "logreject";
    return t;
}
