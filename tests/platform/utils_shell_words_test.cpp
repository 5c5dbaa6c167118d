// Words of generated shell scripts: whatever a word holds, the shell reads
// it back as exactly that one word.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/utils/shell_words.h"

namespace {

using namespace std::string_literals;

// What /bin/sh makes of a command line: each word it passes to printf, one per line.
std::string shell_words(const std::string &line) {
    FILE *p = popen(("printf '[%s]\\n' " + line).c_str(), "r");
    std::string out;
    char buf[256];
    for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) pclose(p);
    return out;
}

TEST(ShellWords, EveryWordComesBackWhole) {
    const std::vector<std::string> words = {
        "plain",  "10.8.0.0/255.255.255.0", "", "two words", "it's", "'", "$(touch /tmp/x)", "`id`", "$HOME",
        "a;b",    "a|b&c", "*", "~root", "#comment", "!", "back\\slash", "line\nbreak", "tab\there", "\"q\"",
    };
    for (const std::string &w : words) EXPECT_EQ(shell_words(sh_quote(w)), "[" + w + "]\n") << sh_quote(w);
    std::string expected, line = sh_command(words);
    for (const std::string &w : words) expected += "[" + w + "]\n";
    EXPECT_EQ(shell_words(line), expected) << line;
}

TEST(ShellWords, PlainWordsStayReadable) {
    EXPECT_EQ(sh_command({"iptables", "-t", "nat", "-A", "POSTROUTING", "-s", "10.8.0.0/24", "-o", "br+", "-j", "MASQUERADE"}),
              "iptables -t nat -A POSTROUTING -s 10.8.0.0/24 -o br+ -j MASQUERADE");
    EXPECT_EQ(sh_quote("it's"), "'it'\\''s'");
    EXPECT_EQ(sh_quote(""), "''");
}

}  // namespace
