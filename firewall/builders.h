// The builders of the rule file, by table and Part, called in this order by
// start_firewall. Each writes through the writers of rule_file.h.
#pragma once

#include <string>
#include <vector>

#include "firewall/fw_context.h"

void write_mangle_table(const FwContext &ctx);
void write_nat_table(const FwContext &ctx);
void write_filter_table(const FwContext &ctx);

// nat table: destination NAT (creates the deferred filter buffer), source NAT.
void build_port_forwards(const FwContext &ctx);
void build_source_nat(const FwContext &ctx);
// wan_if null: the WAN has no address yet.
void emit_dns_redirects(const FwContext &ctx, const char *wan_if);
void emit_upnp_mappings(const FwContext &ctx);
void emit_forward_ip(const FwContext &ctx, bool snat);
void remove_forward_ip_aliases(const std::string &wan_if);
// The raw-table NOTRACK rule while a disabled WAN has no address.
void set_notrack_rule();

// filter table.
void build_input_rules(const FwContext &ctx);
// INPUT and FORWARD while the WAN is configured but has no address yet.
void build_pending_wan_rules(const FwContext &ctx);
void emit_iface_input_rules(const FwContext &ctx, size_t word_size);
void emit_bridge_rules(const FwContext &ctx, const char *chain, bool forward);
void build_forward_rules(const FwContext &ctx);
void emit_port_triggers(const FwContext &ctx, const char *list);
// Access restrictions: the lan2wan jumps by schedule, and the grp/advgrp chains.
// false when "/tmp/.rule" or the cron job file could not be written.
bool write_scheduled_jumps(const FwContext &ctx);
void write_restriction_rules(const FwContext &ctx);

// IPv6: the whole set, loaded in one step (ipv6_rule_set.h).
void apply_ipv6_rules(const FwContext &ctx, const std::string &wan_if);

// A WAN reached under two addresses (dual PPPoE, or PPTP/L2TP with
// `wan_dualaccess`): translations also apply on the WAN interface itself.
bool dual_access_wan();
// A WAN that is configured, whatever its state: not "disabled" (the router
// as an access point).
bool wan_configured();

// The words of the interface list, cut to word_size, other than wan and
// `lan_ifname` (the "other words" of the builders).
std::vector<std::string> other_interfaces(const FwContext &ctx, const std::string &wan, size_t word_size);
