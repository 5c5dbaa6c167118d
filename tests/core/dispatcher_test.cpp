// The dispatcher against a table of recording rows, in process: which function
// runs for which arguments, the start decision, and the vector a main routine
// receives; and the calls of a row by name that the same table answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/row_calls.h"
#include "platform/nvram/nvram.h"

namespace {

std::vector<std::string> calls;
std::vector<std::string> main_args;
pid_t ran_in = 0;  // the process the last start or stop ran in

void start_a() {
    calls.push_back("start");
    ran_in = getpid();
}
void stop_a() {
    calls.push_back("stop");
    ran_in = getpid();
}
void restart_a() { calls.push_back("restart"); }
int main_a(int argc, char **argv) {
    main_args.assign(argv, argv + argc);
    EXPECT_EQ(argv[argc], nullptr);
    return 7;
}
const char *deps_a() { return "disp_k1 disp_k2"; }
const char *proc_a() { return "disp_daemon"; }
const char *deps_b() { return "disp_k3"; }

const ServiceEntry table[] = {
    {.name = "plain", .start = start_a, .stop = stop_a},
    {.name = "native", .start = start_a, .stop = stop_a, .restart = restart_a},
    {.name = "checked", .start = start_a, .deps = deps_a, .proc = proc_a, .stop = stop_a},
    {.name = "noproc", .start = start_a, .deps = deps_b, .stop = stop_a},
    {.name = "tool", .main = main_a},
    {.name = "stoponly", .stop = stop_a},
};

class Dispatcher : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static char dir[] = "/tmp/dispatcher-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        setenv("NVRAM_RUNDIR", dir, 1);
        setenv("NVRAM_FLASHDIR", dir, 1);
    }
    void SetUp() override {
        calls.clear();
        main_args.clear();
        ran_in = 0;
        service_force = 0;
        nvram_delstates("disp_k1 disp_k2 disp_k3");
    }
    void TearDown() override {
        if (daemon_ > 0) {
            kill(daemon_, SIGKILL);
            waitpid(daemon_, nullptr, 0);
        }
    }
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "service");
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return service_dispatch(static_cast<int>(args.size()), argv.data(), table,
                                sizeof table / sizeof table[0]);
    }
    // A process the kernel shows as "disp_daemon".
    void start_daemon() {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        daemon_ = fork();
        if (daemon_ == 0) {
            prctl(PR_SET_NAME, "disp_daemon");
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
    }
    pid_t daemon_ = -1;
};

using Calls = std::vector<std::string>;

TEST_F(Dispatcher, CommandWordsPickTheRowFunction) {
    struct Case {
        std::vector<std::string> args;
        int result;
        Calls calls;
    } cases[] = {
        {{"plain", "start"}, 0, {"start"}},
        {{"plain", "stop"}, 0, {"stop"}},
        {{"plain", "restart"}, 0, {"stop", "start"}},  // emulated
        {{"native", "restart"}, 0, {"restart"}},
        {{"plain", "status"}, -1, {}},
        {{"plain", "main"}, -1, {}},
        {{"stoponly", "start"}, -1, {}},
        {{"stoponly", "restart"}, -1, {}},
        {{"tool", "start"}, -1, {}},
        {{"nosuchrow", "start"}, -1, {}},
        {{"plain"}, -1, {}},  // usage
        {{"Plain", "start"}, -1, {}},
        {{"plain", "START"}, -1, {}},
    };
    for (const auto &c : cases) {
        calls.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(c.args), c.result) << c.args[0];
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(calls, c.calls) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    }
}

TEST_F(Dispatcher, MainGetsServiceNameAndArgumentsAfterTheCommandWord) {
    EXPECT_EQ(run({"tool", "main", "a", "b"}), 7);
    EXPECT_EQ(main_args, (Calls{"tool", "a", "b"}));
    // "-f" in the third place is passed on like any argument.
    EXPECT_EQ(run({"tool", "main", "-f", "x"}), 7);
    EXPECT_EQ(main_args, (Calls{"tool", "-f", "x"}));
    EXPECT_EQ(run({"tool", "main"}), 7);
    EXPECT_EQ(main_args, (Calls{"tool"}));
}

TEST_F(Dispatcher, CheckedStartRunsOnlyWhenSettingsChangedOrProcessIsGone) {
    nvram_set("disp_k1", "one");
    start_daemon();
    EXPECT_EQ(run({"checked", "start"}), 0);  // nothing recorded yet
    EXPECT_EQ(calls, (Calls{"start"}));

    calls.clear();
    EXPECT_EQ(run({"checked", "start"}), 0);  // unchanged and running
    EXPECT_TRUE(calls.empty());

    nvram_set("disp_k2", "two");
    EXPECT_EQ(run({"checked", "start"}), 0);  // a listed setting changed
    EXPECT_EQ(calls, (Calls{"start"}));

    calls.clear();
    kill(daemon_, SIGKILL);
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
    EXPECT_EQ(run({"checked", "start"}), 0);  // process gone
    EXPECT_EQ(calls, (Calls{"start"}));
}

TEST_F(Dispatcher, ForceFlagOnlyAsThirdArgument) {
    run({"noproc", "start"});
    calls.clear();
    run({"noproc", "start"});  // no proc function: unchanged means skipped
    EXPECT_TRUE(calls.empty());
    run({"noproc", "start", "x", "-f"});
    EXPECT_TRUE(calls.empty());
    run({"noproc", "start", "-f"});
    EXPECT_EQ(calls, (Calls{"start"}));
}

TEST_F(Dispatcher, StartRecordsTheValuesInForceAfterItRan) {
    nvram_set("disp_k3", "before");
    run({"noproc", "start"});
    calls.clear();
    // The emulated restart neither checks nor records: the next start still
    // sees the change made before it.
    nvram_set("disp_k3", "after");
    run({"noproc", "restart"});
    EXPECT_EQ(calls, (Calls{"stop", "start"}));
    calls.clear();
    run({"noproc", "start"});
    EXPECT_EQ(calls, (Calls{"start"}));
    calls.clear();
    run({"noproc", "start"});
    EXPECT_TRUE(calls.empty());
}

class RowCalls : public Dispatcher {
protected:
    void SetUp() override {
        Dispatcher::SetUp();
        install_row_table(table, sizeof table / sizeof table[0]);
    }
    void TearDown() override {
        install_row_table(nullptr, 0);
        Dispatcher::TearDown();
    }
};

TEST_F(RowCalls, RunTheNamedRowsFunctionInThisProcess) {
    struct Case {
        int (*call)(const char *);
        const char *row;
        int result;
        Calls calls;
    } cases[] = {
        {call_row_start, "plain", 0, {"start"}},
        {call_row_stop, "plain", 0, {"stop"}},
        {call_row_start, "native", 0, {"start"}},  // the start, not the row's restart
        {call_row_start, "stoponly", -1, {}},
        {call_row_stop, "tool", -1, {}},
        {call_row_start, "nosuchrow", -1, {}},
        {call_row_start, "Plain", -1, {}},
    };
    for (const Case &c : cases) {
        calls.clear();
        ran_in = 0;
        EXPECT_EQ(c.call(c.row), c.result) << c.row;
        EXPECT_EQ(calls, c.calls) << c.row;
        EXPECT_EQ(ran_in, c.calls.empty() ? 0 : getpid()) << c.row;
    }
}

TEST_F(RowCalls, StartOfACheckedRowNeitherChecksNorRecords) {
    nvram_set("disp_k1", "one");
    start_daemon();
    run({"checked", "start"});
    calls.clear();
    run({"checked", "start"});  // the dispatcher skips it: unchanged and running
    ASSERT_TRUE(calls.empty());

    EXPECT_EQ(call_row_start("checked"), 0);  // runs all the same
    EXPECT_EQ(calls, (Calls{"start"}));

    // A change seen by a direct start is not recorded: the next dispatched
    // start still finds it.
    calls.clear();
    nvram_set("disp_k1", "two");
    EXPECT_EQ(call_row_start("checked"), 0);
    run({"checked", "start"});
    EXPECT_EQ(calls, (Calls{"start", "start"}));
}

TEST_F(RowCalls, WithoutAnInstalledTableNothingRuns) {
    install_row_table(nullptr, 0);
    EXPECT_EQ(call_row_start("plain"), -1);
    EXPECT_EQ(call_row_stop("plain"), -1);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
