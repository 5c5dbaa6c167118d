// The jump targets of accepted, dropped and rejected packets, from the
// logging settings: the firewall build and the scripts other daemons run
// against the finished rule set choose them the same way.
#pragma once

#include <string>

struct LogTargets {
    int level = 0;  // `log_level` when `log_enable` is 1 and it is positive, else 0
    std::string accept = "ACCEPT";
    std::string drop = "DROP";
    std::string reject = "REJECT --reject-with tcp-reset";
};

// Level 0: the plain targets; level 1: drops and rejects go through the
// "logdrop" and "logreject" chains; level 2 and up: accepts through
// "logaccept" too.
LogTargets log_targets();
