// The rule file "/tmp/.ipt" of one firewall build and the writers with which
// every builder adds its lines.
//
// The writers collect the file in memory; rule_file_commit() writes it whole
// (temporary file and rename), so the loader never reads half a file and
// concurrent builds never interleave lines.
//
// A rule line whose values would break it (a line break inside a value, an
// option left without its value) is left out with a log line: it can neither
// add a rule of its own nor make the loader reject the table.
#pragma once

#include <string_view>

constexpr const char *RULE_FILE = "/tmp/.ipt";

void rule_file_reset();
std::string_view rule_file_text();
// Writes the collected text to path; 0 on success.
int rule_file_commit(const char *path);

// Table headers, chain declarations, "COMMIT": fixed texts, may hold line breaks.
void write_rule_text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void emit_prerouting_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void emit_postrouting_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void emit_forward_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void emit_input_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void emit_upnp_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Any chain: the format begins with the chain name ("logbrute -j DROP").
void emit_chain_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void insert_ttl_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The deferred filter buffer: complete filter-table lines (each with its own
// "-A"/"-I" and line break) collected while the nat table is written.
void deferred_filter_reset();
void defer_filter_rule(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Copies the buffer into the rule file and empties it.
void flush_deferred_filter_rules();
