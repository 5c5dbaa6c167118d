/*
 * Reads the uptime field of sysinfo anew on each call.
 */
#include "platform/utils/uptime.h"

#include <sys/sysinfo.h>

long system_uptime() {
    struct sysinfo info {};
    return sysinfo(&info) == 0 ? info.uptime : 0;
}
