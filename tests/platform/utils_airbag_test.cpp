// The crash handler in children that really crash.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "platform/utils/airbag.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::TempDir;

namespace {

[[gnu::noinline]] void write_through_null() {
    volatile int *volatile p = nullptr;  // volatile twice: the store cannot be dropped
    *p = 1;
}

volatile int g_never = -1;  // a depth never reached: the recursion has an end on paper only

// The attribute and the addition after the call keep each level a real stack frame; turned into a
// loop, the recursion would never reach the end of the stack.
[[gnu::noinline, gnu::optimize("no-optimize-sibling-calls")]] int recurse_forever(int depth) {
    if (depth == g_never)
        return 0;
    // Each level takes at least 512 bytes, and the read of frame[0] after the call keeps them in
    // use until the deeper call returns.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return recurse_forever(depth + 1) + frame[0];
}

void overflow_stack() {
    recurse_forever(0);
}

// One way to die: sig gives the expected exit status, and line must occur in both reports.
struct CrashCase {
    const char *what;
    void (*crash)();
    int sig;
    const char *line;
};

TEST(Airbag, ReportsTheStepAndABacktraceThenDiesByTheSameSignal) {
    const CrashCase cases[] = {
        {"null write", write_through_null, SIGSEGV, "fatal signal 11 (SIGSEGV) in step some_step"},
        {"abort", abort, SIGABRT, "fatal signal 6 (SIGABRT) in step some_step"},
        {"stack overflow", overflow_stack, SIGSEGV, "fatal signal 11 (SIGSEGV) in step some_step"},
    };
    // Matches a bracketed hexadecimal address such as [0x7f3a]; one match counts as a backtrace.
    const std::regex frame_re("\\[0x[0-9a-f]+\\]");
    for (const CrashCase &c : cases) {
        TempDir tmp;
        std::string err = tmp / "stderr";
        std::string crash_file = tmp / "service.crash";
        // The crash happens in a child, so the test process lives on to read the files. Standard
        // error and the crash file's name are set before airbag_init() and the crash.
        auto r = run_in_child([&] {
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDERR_FILENO);
            setenv("VELMAR_CRASH_FILE", crash_file.c_str(), 1);
            airbag_init();
            airbag_setpostinfo("some_step");
            c.crash();
            return std::string("survived");
        });
        // A null write gives 128 + 11 = 139, abort gives 128 + 6 = 134.
        EXPECT_EQ(r.status, 128 + c.sig) << c.what;
        for (const std::string &text : {slurp(err), slurp(crash_file)}) {
            EXPECT_NE(text.find(c.line), std::string::npos) << c.what << ":\n" << text;
            EXPECT_TRUE(std::regex_search(text, frame_re)) << c.what << ": no backtrace in\n" << text;
        }
    }
}

TEST(Airbag, StepIsKeptUpTo63Characters) {
    TempDir tmp;
    std::string crash_file = tmp / "service.crash";
    const std::string step(100, 's');
    auto r = run_in_child([&] {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        setenv("VELMAR_CRASH_FILE", crash_file.c_str(), 1);
        airbag_init();
        airbag_setpostinfo(step.c_str());
        raise(SIGBUS);
        return std::string("survived");
    });
    EXPECT_EQ(r.status, 128 + SIGBUS);
    // The line break right after the 63 characters makes the length exact: with 62 or 64 of them
    // the text would not be found.
    EXPECT_NE(slurp(crash_file).find("(SIGBUS) in step " + step.substr(0, 63) + "\n"), std::string::npos)
        << slurp(crash_file);
}

}  // namespace
