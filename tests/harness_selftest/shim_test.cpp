// Recording shims: exact argument vectors, chosen status and environment,
// whole records under concurrency, and running the real program.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;
using Calls = std::vector<std::vector<std::string>>;

TEST(Shim, RecordsEveryByteAndReturnsItsStatus) {
    Sandbox sb;
    sb.shim("ledtool", {.status = 3, .run_real = false, .env = {"WAN_IF", "UNSET_VAR"}});
    const std::vector<std::string> odd = {"two words", "tab\there", "new\nline", "",
                                          "back\\slash\\t", "\x01\xff end", " "};
    std::vector<std::string> argv = {"ledtool"};
    argv.insert(argv.end(), odd.begin(), odd.end());
    EXPECT_EQ(sb.run(argv, {{"WAN_IF", "eth0"}}).status, 3);
    EXPECT_EQ(sb.sh("ledtool").status, 3);  // found on PATH, no arguments

    std::vector<std::string> first = odd;
    first.insert(first.end(), {"WAN_IF=eth0", "UNSET_VAR"});
    EXPECT_EQ(sb.calls("ledtool"), (Calls{first, {"WAN_IF", "UNSET_VAR"}}));
    EXPECT_TRUE(sb.calls("gratarp").empty());
}

TEST(Shim, ConcurrentCallsStayWhole) {
    Sandbox sb;
    sb.shim("gratarp");
    // Parallel calls whose records are far larger than a pipe buffer.
    ASSERT_EQ(sb.sh("big=$(head -c 100000 /dev/zero | tr '\\0' x); "
                    "for i in $(seq 12); do gratarp $i \"$big\" & done; wait")
                  .status,
              0);
    Calls calls = sb.calls("gratarp");
    ASSERT_EQ(calls.size(), 12u);
    std::set<std::string> seen;
    for (const auto &call : calls) {
        ASSERT_EQ(call.size(), 2u);
        EXPECT_EQ(call[1], std::string(100000, 'x'));
        seen.insert(call[0]);
    }
    EXPECT_EQ(seen.size(), 12u);
}

TEST(Shim, RunRealRunsTheRealProgram) {
    Sandbox sb;
    harness::Shim real;
    real.run_real = true;
    sb.shim("uname", real);
    auto r = sb.run({"uname", "-s"});
    EXPECT_EQ(r.out, "Linux\n") << r.err;
    EXPECT_EQ(sb.calls("uname"), (Calls{{"-s"}}));

    // A program in /sbin that a shim replaces still runs behind it.
    sb.write("/sbin/hello", "#!/bin/sh\necho real \"$@\"\nexit 4\n", 0755);
    real.status = 9;  // the real program's status wins
    sb.shim("hello", real);
    r = sb.run({"hello", "x"});
    EXPECT_EQ(r.out, "real x\n") << r.err;
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(sb.calls("hello"), (Calls{{"x"}}));
}

}  // namespace
