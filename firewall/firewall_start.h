// Pieces of the firewall start and stop sequences.
#pragma once

#include "firewall/fw_context.h"

void set_firewall_tunables();
// Builds the rule file in memory and writes "/tmp/.ipt"; 0 on success.
int build_rule_file(FwContext &ctx);
// Loads "/tmp/.ipt"; when the loader rejects it, logs the rejected line and
// loads a filter table that fails closed. The loader's exit status.
int restore_rule_file(const FwContext &ctx);
// Logs as an error that loader rejected file, with the line it named in
// what it printed (output_file).
void report_rejection(const char *loader, const char *file, const char *output_file, int status);
// Loads the filter table that fails closed: loopback, the LAN and established
// traffic in, nothing new from anywhere else, nothing forwarded but the LAN's.
void load_fail_closed_rules(const FwContext &ctx);
// Services that add rules of their own on top of the loaded set.
void restart_rule_services();
