// The nat table: destination and source NAT while the WAN has an address,
// only the DNS redirects while it has none.
#include "firewall/builders.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/router_mode.h"

void set_notrack_rule() {
    if (nvram_match("sfe", "1") || nvram_match("sfe", "4") || nvram_match("sfe", "5"))
        return;
    eval_va("iptables", "-t", "raw", "-D", "PREROUTING", "-j", "NOTRACK");
    eval_va("iptables", "-t", "raw", "-A", "PREROUTING", "-j", "NOTRACK");
}

void write_nat_table(const FwContext &ctx) {
    write_rule_text("*nat\n:PREROUTING ACCEPT [0:0]\n:POSTROUTING ACCEPT [0:0]\n:OUTPUT ACCEPT [0:0]\n\n:upnp - [0:0]");
    if (wanactive(ctx.wan_addr.c_str())) {
        build_port_forwards(ctx);
        build_source_nat(ctx);
    } else {
        emit_dns_redirects(ctx, nullptr);
        // A WAN waiting for its address keeps connection tracking, which its
        // filter rules need; only the access point (WAN disabled) goes without.
        if (wan_configured())
            ctx.notrack_to_remove = true;
        else
            set_notrack_rule();
    }
    write_rule_text("COMMIT");
}
