// The rule file: mangle, nat and filter, written once.
#include "firewall/builders.h"
#include "firewall/firewall_start.h"
#include "firewall/rule_file.h"

int build_rule_file(FwContext &ctx) {
    rule_file_reset();
    write_mangle_table(ctx);
    write_nat_table(ctx);
    write_filter_table(ctx);
    return rule_file_commit(RULE_FILE);
}
