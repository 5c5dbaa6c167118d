/*
 * Gives clock and processor times as milliseconds in a double; a duration is the difference of two
 * readings of the same function.
 */
#include "platform/utils/run_clock.h"

#include <sys/resource.h>

#include <ctime>

namespace {

double clock_ms(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    // 2 s and 500000000 ns give 2000 + 500 = 2500.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

double now_ms() {
    return clock_ms(CLOCK_MONOTONIC);
}

double cpu_ms() {
    return clock_ms(CLOCK_PROCESS_CPUTIME_ID);
}

double user_cpu_ms() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec) * 1e3 + static_cast<double>(ru.ru_utime.tv_usec) / 1e3;
}

double children_cpu_ms() {
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    // User and system time are added field by field; microseconds need only 1e3 as divisor.
    return (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)) * 1e3 +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}
