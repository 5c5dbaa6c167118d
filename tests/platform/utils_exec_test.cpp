// Command runners: exit status, output files, time-out, background runs, and
// argument vectors that reach the program untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/utils/exec.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::spit;
using utils_test::TempDir;

namespace {

// A single int carries both outcomes: an exit code as it is, a death by signal as 128 plus its
// number.
struct StatusCase {
    std::vector<std::string> argv;
    int status;
};

TEST(Exec, ReturnsTheExitStatusOr128PlusSignal) {
    // In the shell, $$ is its own process id, so these scripts kill the very child that is waited
    // for: SIGTERM gives 143, SIGKILL 137. An exit code of 127 is passed on unchanged and stays
    // distinct from the -1 for a program that cannot be started.
    const StatusCase cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "exit 127"}, 127},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
    };
    for (const StatusCase &c : cases)
        EXPECT_EQ(eval_argv(c.argv), c.status) << c.argv.back();
}

TEST(Exec, ProgramThatCannotRunReturnsMinusOneAndSaysSo) {
    TempDir tmp;
    const char *argv[] = {"velmar-no-such-program", "x", nullptr};
    // The arguments after argv are the output file, the time-out in seconds and the place for a
    // background pid. The message about the missing program goes to the output file, where the
    // program's own output would have gone.
    EXPECT_EQ(_evalpid(argv, (tmp / "err").c_str(), 0, nullptr), -1);
    EXPECT_EQ(slurp(tmp / "err"), "velmar-no-such-program: not found\n");
    EXPECT_EQ(eval_va("velmar-no-such-program"), -1);
}

TEST(Exec, OutputFileIsTruncatedOrAppendedWithBothStreams) {
    TempDir tmp;
    std::string file = tmp / "out";
    // The old content is there to show that ">" truncates.
    spit(file, "old\n");
    const char *one[] = {"echo", "one", nullptr};
    const char *two[] = {"sh", "-c", "echo two; echo err >&2", nullptr};
    const char *three[] = {"echo", "three", nullptr};

    ASSERT_EQ(_evalpid(one, (">" + file).c_str(), 0, nullptr), 0);
    EXPECT_EQ(slurp(file), "one\n");
    // Both streams must share one place in the file; otherwise "err" could overwrite "two" instead
    // of following it.
    ASSERT_EQ(_evalpid(two, (">>" + file).c_str(), 0, nullptr), 0);
    EXPECT_EQ(slurp(file), "one\ntwo\nerr\n");
    ASSERT_EQ(_evalpid(three, file.c_str(), 0, nullptr), 0);  // a plain path truncates
    EXPECT_EQ(slurp(file), "three\n");
    // An output file that cannot be opened is reported as -1, like a program that cannot run.
    EXPECT_EQ(_evalpid(one, (tmp / "no/such/dir").c_str(), 0, nullptr), -1);
}

TEST(Exec, TimeoutKillsTheChild) {
    TempDir tmp;
    std::string pidfile = tmp / "pid";
    // exec puts sleep in the shell's place under the same pid, so the pid in the file is that of
    // the process the time-out has to kill.
    std::string script = "echo $$ > " + pidfile + "; exec sleep 30";
    const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
    EXPECT_EQ(_evalpid(argv, nullptr, 1, nullptr), 128 + SIGKILL);
    pid_t pid = atoi(slurp(pidfile).c_str());
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. A killed child that nobody waited for would
    // still exist as a zombie, so ESRCH shows that it was reaped as well.
    EXPECT_EQ(kill(pid, 0), -1) << "child " << pid << " still exists";
    EXPECT_EQ(errno, ESRCH);
}

TEST(Exec, BackgroundRunStoresThePidAndDoesNotWait) {
    const char *argv[] = {"sleep", "30", nullptr};
    pid_t pid = 0;
    // With a pid pointer, 0 means that the program was started; its exit status is left for the
    // caller to collect.
    ASSERT_EQ(_evalpid(argv, nullptr, 0, &pid), 0);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0) << "the background child should still run";
    kill(pid, SIGKILL);
    int wstatus = 0;
    // waitpid() returns the pid only for a child of this process that has not been reaped yet, so
    // the runner must not have waited for it.
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid) << "the child is ours to reap";
    EXPECT_TRUE(WIFSIGNALED(wstatus));
}

TEST(Exec, ArgumentReachesTheProgramAsOneWordAndNoShellRuns) {
    TempDir tmp;
    std::string marker = tmp / "marker";
    // A shell would run touch at the semicolon, the $( ) or the backticks and leave the marker
    // behind. The brackets in printf's format show where the one argument begins and ends.
    std::string arg = "a b; touch " + marker + "\n$(touch " + marker + ") `touch " + marker + "` '\"|";
    const char *argv[] = {"printf", "[%s]", arg.c_str(), nullptr};
    ASSERT_EQ(_evalpid(argv, (tmp / "out").c_str(), 0, nullptr), 0);
    EXPECT_EQ(slurp(tmp / "out"), "[" + arg + "]");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Exec, ChildStartsWithDefaultSignalsAndEmptyMask) {
    TempDir tmp;
    std::string out = tmp / "status";
    // Signal settings belong to the whole process, so they are changed in a child and cannot reach
    // later tests.
    auto r = run_in_child([&] {
        // Ignored signals and the blocked mask survive both fork and exec, so without a reset by
        // the runner cat would inherit them and show them in its status.
        signal(SIGPIPE, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        const char *argv[] = {"cat", "/proc/self/status", nullptr};
        return std::to_string(_evalpid(argv, out.c_str(), 0, nullptr));
    });
    ASSERT_EQ(r.report, "0");
    std::string status = slurp(out);
    EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
}

TEST(Exec, WorksWhenOurStandardStreamsAreClosed) {
    TempDir tmp;
    std::string out = tmp / "out";
    auto r = run_in_child([&] {
        // With 0, 1 and 2 closed, the next files opened get these numbers, so the runner's own
        // descriptors can collide with the streams it sets up for the program.
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        const char *runs[] = {"sh", "-c", "echo out; echo err >&2", nullptr};
        const char *missing[] = {"velmar-no-such-program", nullptr};
        int a = _evalpid(runs, out.c_str(), 0, nullptr);
        int b = _evalpid(missing, (">>" + out).c_str(), 0, nullptr);
        return std::to_string(a) + " " + std::to_string(b);
    });
    EXPECT_EQ(r.report, "0 -1");
    EXPECT_EQ(slurp(out), "out\nerr\nvelmar-no-such-program: not found\n");
}

TEST(Exec, ShellFormsRunThroughSh) {
    TempDir tmp;
    EXPECT_EQ(sysprintf("exit %d", 3), 3);
    EXPECT_EQ(vl_system(("echo hi > " + (tmp / "f")).c_str()), 0);
    EXPECT_EQ(slurp(tmp / "f"), "hi\n");
    EXPECT_EQ(vl_system(nullptr), -1);
}

TEST(Exec, LoggedFormsLogTheCommandLine) {
    TempDir tmp;
    std::string log = tmp / "log";
    auto r = run_in_child([&] {
        setenv("VELMAR_LOG_FILE", log.c_str(), 1);
        // "two words" is one argument, yet the log joins arguments with plain spaces, so word
        // borders cannot be read back from it.
        int a = log_eval_va("true", "one", std::string("two words"));
        int b = log_eval_argv({"false", "x"});
        return std::to_string(a) + " " + std::to_string(b);
    });
    EXPECT_EQ(r.report, "0 1");
    EXPECT_EQ(slurp(log), "exec: true one two words\nexec: false x\n");
}

TEST(Exec, SilenceDiscardsOutput) {
    TempDir tmp;
    std::string out = tmp / "out";
    // Our own standard output goes to a file, so anything not discarded would land there.
    auto r = run_in_child([&] {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        int a = eval_va_silence("sh", "-c", "echo out; echo err >&2");
        // Only the output is dropped; the exit status 4 still comes back.
        int b = eval_argv_silence({"sh", "-c", "echo out; exit 4"});
        return std::to_string(a) + " " + std::to_string(b);
    });
    EXPECT_EQ(r.report, "0 4");
    EXPECT_EQ(slurp(out), "");
}

TEST(Exec, InputReachesTheProgramsStandardInputWhole) {
    TempDir tmp;
    std::string input = "new\0pass\n";
    input[3] = '\x01';
    input += std::string(1000, 'x') + "\n";
    const std::string out = tmp / "out";
    // The second "sh" becomes $0 and the path becomes $1, so the path is never parsed as shell
    // code. Exit code 3 shows that the status still arrives when input is fed.
    EXPECT_EQ(eval_argv_input({"sh", "-c", "cat > \"$1\"; exit 3", "sh", out}, input), 3);
    EXPECT_EQ(slurp(out), input);
    // A program that reads nothing and ends raises no SIGPIPE here; one that
    // cannot run says so.
    EXPECT_EQ(eval_argv_input({"true"}, "unread\n"), 0);
    EXPECT_EQ(eval_argv_input({"velmar-no-such-program"}, "x", (">" + tmp / "err").c_str()), -1);
    EXPECT_EQ(slurp(tmp / "err"), "velmar-no-such-program: not found\n");
    // The input is 1,048,576 bytes. It is refused with E2BIG, even though cat would have read it
    // all.
    EXPECT_EQ(eval_argv_input({"cat"}, std::string(1 << 20, 'y'), ">/dev/null"), -1) << "more than a pipe holds";
    EXPECT_EQ(errno, E2BIG);
}

}  // namespace
