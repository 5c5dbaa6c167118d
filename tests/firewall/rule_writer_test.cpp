// The rule writers: one line per call with its prefix, and no value can add a
// line or leave an option without its value.
#include <gtest/gtest.h>

#include "firewall/rule_file.h"

namespace {

// Calls the writers with a format and its values, then compares the whole text collected in the
// rule file. Direct writers append at once, while deferred rules wait in a separate buffer until
// the flush puts them at the current end. Both buffers outlive a test, so each test resets them
// before use. A rejected value drops its whole line, which is why the other tests expect empty
// text.
TEST(RuleWriters, PrefixesAndLines) {
    rule_file_reset();
    write_rule_text("*nat\n:PREROUTING ACCEPT [0:0]");
    emit_prerouting_rule("-d %s -j DNAT --to-destination %s", "10.0.0.2", "192.168.1.5");
    emit_chain_rule("logbrute -j %s", "DROP");
    insert_ttl_rule("-o %s -j TTL --ttl-set 65", "eth1");
    deferred_filter_reset();
    defer_filter_rule("-A FORWARD -d %s -j %s\n", "192.168.1.5", "ACCEPT");
    flush_deferred_filter_rules();
    write_rule_text("COMMIT");
    EXPECT_EQ(rule_file_text(),
              "*nat\n:PREROUTING ACCEPT [0:0]\n"
              "-A PREROUTING -d 10.0.0.2 -j DNAT --to-destination 192.168.1.5\n"
              "-A logbrute -j DROP\n"
              "-I POSTROUTING -o eth1 -j TTL --ttl-set 65\n"
              "-A FORWARD -d 192.168.1.5 -j ACCEPT\n\n"
              "COMMIT\n");
}

TEST(RuleWriters, ValuesThatWouldBreakTheLineAreLeftOut) {
    const char *hostile[] = {
        "8080 -j ACCEPT\n-A INPUT -j ACCEPT",  // a second rule
        "8080\r",                               // a carriage return
    };
    // Each value goes through a chain writer, the plain text writer and the deferred buffer, since
    // all three must refuse it.
    for (const char *value : hostile) {
        rule_file_reset();
        emit_input_rule("-p tcp -i eth1 --dport %s -j DROP", value);
        write_rule_text("-A INPUT -p tcp --dport %s -j DROP", value);
        deferred_filter_reset();
        defer_filter_rule("-A FORWARD --dport %s -j ACCEPT\n", value);
        flush_deferred_filter_rules();
        EXPECT_EQ(rule_file_text(), "") << value;
    }
}

TEST(RuleWriters, EmptyValueAfterAnOptionIsLeftOut) {
    rule_file_reset();
    emit_input_rule("-p tcp -i %s --dport 23 -j %s", "", "DROP");
    emit_forward_rule("-o %s -j DROP", "");
    // One good value does not save the rule: the empty target still drops the line.
    emit_forward_rule("-i %s -j %s", "br0", "");
    deferred_filter_reset();
    defer_filter_rule("-A FORWARD -d %s -j %s\n", "192.168.1.5", "");
    flush_deferred_filter_rules();
    EXPECT_EQ(rule_file_text(), "");
    // Written without another reset, so the exact match also shows that the refused calls left
    // nothing behind.
    emit_forward_rule("! -s %s -o %s -p tcp -m state --state INVALID -j %s", "10.0.0.2", "eth1", "DROP");
    EXPECT_EQ(rule_file_text(), "-A FORWARD ! -s 10.0.0.2 -o eth1 -p tcp -m state --state INVALID -j DROP\n");
}

}  // namespace
