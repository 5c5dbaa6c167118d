// The filter table: chain declarations, the brute-force chain, the INPUT and
// FORWARD rules by WAN state, the log chains.
#include <string>

#include "firewall/builders.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/router_mode.h"

namespace {

// Writes the filter table from its header to COMMIT. Chains are declared first, then the WAN state
// picks one of three rule sets: WAN with an address, WAN configured but without one, or WAN
// disabled. The log chains are filled last, since rules can jump to them as soon as they are
// declared. ctx.log_level must stay the same throughout, because it decides both whether those
// chains are declared and whether they are filled.
constexpr int RESTRICTION_RULES = 20;
constexpr const char *LOG_OPTIONS = "--log-tcp-sequence --log-tcp-options --log-ip-options";

// "-A <rule> "<prefix>" <options>".
void emit_log_line(const char *rule, const char *prefix, const char *options) {
    emit_chain_rule("%s \"%s\" %s", rule, prefix, options);
}

void declare_chains(const FwContext &ctx) {
    write_rule_text("*filter\n:INPUT ACCEPT [0:0]\n:FORWARD ACCEPT [0:0]\n:OUTPUT ACCEPT [0:0]\n");
    if (ctx.log_level > 0)
        write_rule_text(":logaccept - [0:0]\n:logdrop - [0:0]\n:logreject - [0:0]\n");
    write_rule_text(":trigger_out - [0:0]\n:upnp - [0:0]\n:lan2wan - [0:0]");
    // Declares 20 pairs, 40 chains, whether or not a restriction uses them: a jump to an
    // undeclared chain would make the load of the table fail.
    for (int n = 1; n <= RESTRICTION_RULES; ++n) {
        write_rule_text(":grp_%d - [0:0]", n);
        write_rule_text(":advgrp_%d - [0:0]", n);
    }
}

// Written when at least one of the four limits is on. A rule jumping to logbrute must depend on
// the same settings, or its target does not exist.
void brute_force_chain() {
    if (!(nvram_matchi("limit_telnet", 1) || nvram_matchi("limit_pptp", 1) || nvram_matchi("limit_ssh", 1) ||
          nvram_matchi("limit_ftp", 1)))
        return;
    write_rule_text(":logbrute - [0:0]");
    emit_chain_rule("logbrute -m recent --set --name BRUTEFORCE --rsource");
    // The rule above has already recorded the current packet, so a source's first three within 60
    // seconds return to the caller and the fourth goes on towards the drop.
    emit_chain_rule("logbrute -m recent ! --update --seconds 60 --hitcount 4 --name BRUTEFORCE --rsource -j RETURN");
    // This limit is shared by all sources: about one packet a minute that got this far still
    // returns, and the rest are logged if enabled and dropped.
    emit_chain_rule("logbrute -m limit --limit 1/min --limit-burst 1 -j RETURN");
    if (nvram_matchi("log_enable", 1) && nvram_matchi("log_dropped", 1))
        emit_log_line("logbrute -j LOG --log-prefix", "[DROP BRUTEFORCE] : ", "--log-tcp-options --log-ip-options");
    emit_chain_rule("logbrute -j DROP");
}

// wl_br1_nat set to 2 suppresses the rule for both radios' calls. If both calls qualify, the same
// br1 rule is written twice.
void emit_br1_output(const FwContext &ctx, const char *enable_key, const char *nat_key) {
    if (nvram_matchi(enable_key, 1) && !nvram_matchi(nat_key, 1) && !nvram_matchi("wl_br1_nat", 2))
        emit_chain_rule("OUTPUT -o br1 -j %s", ctx.log_accept.c_str());
}

// filter off, or not a gateway: only the router's own services stay closed
// to the WAN.
void close_router_services(const FwContext &ctx) {
    const char *w = ctx.wan_if.c_str();
    const char *d = ctx.log_drop.c_str();
    if (ctx.wan_if.empty())
        return;
    if (!ctx.remote_http) {
        const char *port = nvram_safe_get("http_wanport");
        if (fw_is_port(port))
            emit_input_rule("-p tcp -i %s --dport %s -j %s", w, port, d);
        else
            fw_skip("http_wanport", port, "not a port");
        // These ports are closed even when http_wanport is invalid and its own rule was skipped.
        for (const char *fixed : {"80", "443", "69"})
            emit_input_rule("-p tcp -i %s --dport %s -j %s", w, fixed, d);
    }
    if (!ctx.remote_ssh) {
        const char *port = nvram_safe_get("sshd_port");
        if (fw_is_port(port))
            emit_input_rule("-i %s -p tcp --dport %s -j %s", w, port, d);
        else
            fw_skip("sshd_port", port, "not a port");
    }
    if (!ctx.remote_telnet)
        emit_input_rule("-p tcp -i %s --dport 23 -j %s", w, d);
}

void log_chains(const FwContext &ctx) {
    if (ctx.log_level <= 0)
        return;
    // LOG does not end a packet's walk through the chain, so each log line has to stand before the
    // verdict that follows it.
    if (nvram_matchi("log_accepted", 1))
        emit_log_line("logaccept -m state --state NEW -j LOG --log-prefix", "ACCEPT ", LOG_OPTIONS);
    emit_chain_rule("logaccept -j ACCEPT");
    if (nvram_matchi("log_dropped", 1)) {
        emit_log_line("logdrop -m state --state NEW -j LOG --log-prefix", "DROP ", LOG_OPTIONS);
        if (has_gateway() && nvram_matchi("filter_invalid", 1))
            emit_log_line("logdrop -m state --state INVALID -j LOG --log-prefix", "DROP ", LOG_OPTIONS);
    }
    emit_chain_rule("logdrop -j DROP");
    if (nvram_matchi("log_rejected", 1))
        emit_log_line("logreject -j LOG --log-prefix", "WEBDROP ", LOG_OPTIONS);
    // A TCP reset can only answer TCP, hence the protocol match. Other packets run off the end of
    // logreject and return to the calling chain.
    emit_chain_rule("logreject -p tcp -j REJECT --reject-with tcp-reset");
}

}  // namespace

void write_filter_table(const FwContext &ctx) {
    declare_chains(ctx);
    brute_force_chain();
    if (wanactive(ctx.wan_addr.c_str())) {
        // Only the INPUT and OUTPUT side depends on this choice; the forward rules are built
        // either way once the WAN has an address.
        if (nvram_invmatch("filter", "off") && has_gateway()) {
            build_input_rules(ctx);
            emit_br1_output(ctx, "wl0_br1_enable", "wl0_br1_nat");
            emit_br1_output(ctx, "wl1_br1_enable", "wl1_br1_nat");
            emit_bridge_rules(ctx, "OUTPUT", false);
        } else {
            close_router_services(ctx);
        }
        build_forward_rules(ctx);
    } else if (wan_configured()) {
        build_pending_wan_rules(ctx);
    } else {
        emit_iface_input_rules(ctx, 80);
    }
    log_chains(ctx);
    // iptables-restore applies a table at its COMMIT line, so every filter rule has to be written
    // before this.
    write_rule_text("COMMIT");
}
