// Commands the firmware image links to the `service` program. Called under
// one of these names (the last part of argv[0]), the program runs the main
// routine of the row of that name with the caller's arguments, as
// `service NAME main ARGS...` does: the generated cron jobs call
// "/sbin/filter add 2", and generated scripts call the utility commands by
// name. A new command is one line here, naming a row that has a main routine.
//
// One quoted name per line: the build makes the links in its bin/ (and
// installs them in sbin/) from these lines, and the test sandbox links them
// into /sbin.
#pragma once

inline constexpr const char *COMMAND_LINKS[] = {
    "filter",
    "addpppoeconnected",
    "delpppoeconnected",
    "addpppoetime",
    "get_nfmark",
    "get_wanface",
    "get_wanip",
    "getipmask",
    "getmask",
    "gpio",
    "ipfmt",
};

// True when argv[0] names a link: then the row's main routine ran through
// the dispatcher and status is its result. False: argv is a `service`
// command line, and nothing was done.
bool run_command_link(int argc, char **argv, int &status);
