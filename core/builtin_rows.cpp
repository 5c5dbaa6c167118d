#include "core/builtin_rows.h"

#include <csignal>

#include "platform/utils/airbag.h"

// Exercises the crash handler: the dispatcher has recorded "crashtest" as the
// step in progress, so the report must name it, and the process must die by
// SIGSEGV. raise() rather than a wild write: the outcome must not depend on
// what the optimiser makes of undefined behaviour.
void start_crashtest() { raise(SIGSEGV); }

// Board hook that this architecture does not need.
void start_devinit_arch() {}
// The WAN over a wireless link needs no separate daemon start on this build.
void start_hostapdwan() {}
// The boards of this build run at a fixed clock.
void start_overclocking() {}
// Radio set-up is done by the wireless configuration driver; the row stays
// for the callers that still name it.
void start_wlconf() {}
void stop_wlconf() {}
