// The tc commands of one QoS build (a start or a stop), fed to one
// `tc -force -batch` process: one process instead of hundreds, and with
// -force a refused command does not stop the ones after it. The commands run
// in the order they were added; each refused one is logged with its line.
#pragma once

#include <string>
#include <vector>

inline constexpr const char *QOS_TC_BATCH = "/tmp/.qos_tc";
inline constexpr const char *QOS_TC_PROBE = "/tmp/.qos_tc_probe";

enum class TcCheck {
    Report,  // a refusal is logged
    Quiet,   // a refusal is expected (removing what may not be there)
};

// Queues one command: the words after "tc". A command with a word that is
// empty, starts with '-', or holds a blank, quote, backslash, '#' or control
// character is refused with a log line (the batch reader would split or end
// the line there); false then.
bool tc_cmd(const std::vector<std::string> &words, TcCheck check = TcCheck::Report);
// Commands queued and not run yet.
size_t tc_pending();
// Runs the queued commands through one tc process and forgets them. Returns
// the number refused that were queued Report (each logged), or -1 when tc
// could not run at all (logged).
int tc_run();
// Runs the queued commands as a probe (written to QOS_TC_PROBE, nothing
// logged) and forgets them: for each, whether the kernel took it.
std::vector<bool> tc_run_probe();
