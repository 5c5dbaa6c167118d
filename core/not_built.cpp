// Scaffolding: the row functions whose services are not built yet. Each says so
// on standard error and returns (a main routine returns 1). An entry is deleted here when its
// service is built; this file shrinks to nothing.
//
// This is the one file below app/ that includes the subsystem headers.
#include <unistd.h>

#include <cstring>

#include "boot/boot.h"
#include "firewall/firewall.h"
#include "lan/lan.h"
#include "services/dns.h"
#include "services/storage.h"
#include "services/vpn.h"
#include "wan/wan.h"
#include "wireless/wireless.h"

namespace {
void report_not_built(const char *fn) {
    // One write: concurrent callers never interleave their lines.
    char line[128];
    size_t n = strlen(fn);
    if (n > sizeof line - 17) n = sizeof line - 17;
    memcpy(line, fn, n);
    memcpy(line + n, ": not built yet\n", 16);
    ssize_t ignored = write(STDERR_FILENO, line, n + 16);
    (void)ignored;
}
}  // namespace

#define NOT_BUILT(fn) \
    void fn() { report_not_built(#fn); }
#define NOT_BUILT_MAIN(fn)        \
    int fn(int, char **) {        \
        report_not_built(#fn);    \
        return 1;                 \
    }

// wireless/wireless.h
NOT_BUILT_MAIN(beep_main)

// wireless/wireless.h
NOT_BUILT(start_checkhostapd)

// wireless/wireless.h
NOT_BUILT_MAIN(ledtracking_main)

// wireless/wireless.h
NOT_BUILT(start_radio_off)
NOT_BUILT(start_radio_off_0)
NOT_BUILT(start_radio_off_1)
NOT_BUILT(start_radio_off_2)
NOT_BUILT(start_radio_on)
NOT_BUILT(start_radio_on_0)
NOT_BUILT(start_radio_on_1)
NOT_BUILT(start_radio_on_2)
NOT_BUILT(start_radio_timer)
NOT_BUILT(stop_radio_timer)

// wireless/wireless.h
NOT_BUILT(start_restarthostapd)
NOT_BUILT(start_restarthostapd_ifneeded)

// wireless/wireless.h
NOT_BUILT(start_ses_led_control)
