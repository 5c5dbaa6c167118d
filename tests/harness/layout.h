// Where the harness keeps its own things inside the private root, and the
// fixed facts of every sandbox. Shared by the launcher (vsandbox), the
// recording shim, the fake daemon and the test library.
#pragma once

#include <sys/types.h>

namespace harness::layout {

inline constexpr const char *BIN_DIR = "/.harness/bin";          // the build's bin dir, read-only
inline constexpr const char *SHIMS_DIR = "/.harness/shims";      // how shim NAME behaves
inline constexpr const char *CALLS_DIR = "/.harness/calls";      // the calls shim NAME recorded
inline constexpr const char *SIGNALS_DIR = "/.harness/signals";  // signals fake daemon NAME got
inline constexpr const char *REAL_DIR = "/.harness/real";        // /sbin programs a shim replaced
inline constexpr const char *SPAWN_LOG = "/.harness/spawn.log";  // output of background commands
inline constexpr const char *FAKE_PID_DIR = "/var/run";          // fake daemon NAME: NAME.fake

inline constexpr const char *PATH = "/sbin:/bin:/usr/sbin:/usr/bin";
inline constexpr const char *HOME = "/root";

// Inside ids 0..ID_COUNT-1 are host ids ID_BASE.. when the launcher is root.
inline constexpr uid_t ID_BASE = 100000;
inline constexpr uid_t ID_COUNT = 65536;

// Our firmware commands, linked from /sbin to BIN_DIR.
inline constexpr const char *SBIN_PROGRAMS[] = {
    "service", "nvram", "rc", "startservice", "startservice_f",
    "stopservice", "restart", "startservices", "stopservices",
};

// The image files the firmware ships (installed under / on a router), and
// its factory defaults, both from the source tree.
inline constexpr const char *IMAGE_SOURCE = "/data/rootfs";
inline constexpr const char *DEFAULTS_SOURCE = "/data/defaults";
inline constexpr const char *DEFAULTS_DIR = "/etc/velmar/defaults";

// Commands only the firmware has: always recording shims, so a test never
// runs a host program of the same name by accident.
inline constexpr const char *FIRMWARE_ONLY_COMMANDS[] = {
    "ledtool", "gratarp", "setmac", "wl", "event", "wrtbwmon", "mtd",
};

}  // namespace harness::layout
