// Log lines in the log file, and the debug switch.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>

#include "platform/utils/log.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::TempDir;

namespace {

// Checks the log by what ends up in files: child processes point VELMAR_LOG_FILE or VELMAR_DEBUG
// at a setting of their own, write, and end before the parent reads the result. One test sets
// eight writers on a single file, and the others pin the shape of a line, the matching of debug
// categories and the two places a debug line goes. The settings are changed in the children only,
// so the test process keeps its own environment.
TEST(Log, LinesOfConcurrentProcessesNeverInterleave) {
    constexpr int WRITERS = 8, LINES = 400;
    TempDir tmp;
    std::string log = tmp / "log";
    // The filler makes each line longer than 300 bytes, so a line put together from several writes
    // would be likely to get another writer's text in its middle.
    const std::string payload(300, 'x');
    std::vector<pid_t> writers;
    for (int w = 0; w < WRITERS; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("VELMAR_LOG_FILE", log.c_str(), 1);
            for (int i = 0; i < LINES; ++i)
                vl_loginfo("logtest", "writer %d line %d %s", w, i, payload.c_str());
            // Leaves without running the exit handlers or flushing the stdio buffers inherited
            // from the test process.
            _exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers)
        waitpid(pid, nullptr, 0);

    std::istringstream in(slurp(log));
    const std::regex line_re("logtest: writer ([0-9]+) line ([0-9]+) " + payload);
    // next[w] is the line number due from writer w. Lines of different writers may come in any
    // order, but a lost, repeated or reordered line of one writer breaks its own sequence.
    std::vector<int> next(WRITERS, 0);
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, line_re)) << "mangled line: " << line.substr(0, 80);
        int w = std::stoi(m[1]);
        ASSERT_EQ(std::stoi(m[2]), next[w]++) << "writer " << w;
    }
    EXPECT_EQ(count, WRITERS * LINES);
}

TEST(Log, EachMessageIsOneLineWithItsFacility) {
    TempDir tmp;
    std::string log = tmp / "log";
    run_in_child([&] {
        setenv("VELMAR_LOG_FILE", log.c_str(), 1);
        vl_loginfo("dnsmasq", "%s successfully stopped", "dnsmasq");
        vl_loginfo("wan", "domain %s\n", "evil\nfake: forged line");
        vl_logstart("httpd", 0);
        vl_logstart("httpd", 3);
        return std::string();
    });
    // The newline that ends a message is not doubled, and the one inside the domain becomes a
    // blank, so the text after it cannot pass for a line of its own. Status 0 and status 3 choose
    // different wordings.
    EXPECT_EQ(slurp(log),
              "dnsmasq: dnsmasq successfully stopped\n"
              "wan: domain evil fake: forged line\n"
              "httpd: daemon successfully started\n"
              "httpd: daemon failed to start (status 3)\n");
}

struct DebugCase {
    const char *setting;  // null: unset
    int category;
    bool enabled;
};

TEST(Log, DebugFollowsTheCategoriesOfVelmarDebug) {
    // Words of the setting are split at blanks or commas and match as a whole: "12" and "2x" do
    // not switch on category 2, while the unknown word in "x 2" does not hide the 2 after it. A
    // negative category stays off.
    const DebugCase cases[] = {
        {nullptr, 2, false}, {"", 2, false},     {"2", 2, true},    {"1 2", 2, true},
        {"1,3", 3, true},    {"12", 2, false},   {"all", 2, true},  {"all", 63, true},
        {"5", -1, false},    {"x 2", 2, true},   {"2x", 2, false},
    };
    for (const DebugCase &c : cases) {
        // The setting is read once per process: each case gets a fresh one.
        auto r = run_in_child([&] {
            if (c.setting)
                setenv("VELMAR_DEBUG", c.setting, 1);
            else
                unsetenv("VELMAR_DEBUG");
            return std::string(vl_debug_enabled(c.category) ? "on" : "off");
        });
        EXPECT_EQ(r.report, c.enabled ? "on" : "off") << (c.setting ? c.setting : "(unset)") << " #" << c.category;
    }
}

TEST(Log, DebugLinesGoToStderrAndTheLogOnlyWhenEnabled) {
    TempDir tmp;
    std::string log = tmp / "log";
    std::string err = tmp / "err";
    run_in_child([&] {
        setenv("VELMAR_LOG_FILE", log.c_str(), 1);
        setenv("VELMAR_DEBUG", "2", 1);
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // From here the child's stderr is the err file, which the parent can read after the child
        // has ended.
        dup2(fd, STDERR_FILENO);
        vl_debug(2, "service %s %s", "lan", "start");
        vl_debug(3, "not shown");
        return std::string();
    });
    // The log line carries the "debug" facility and stderr gets the bare message. Category 3 is
    // not in the setting "2", so its text shows up in neither file.
    EXPECT_EQ(slurp(log), "debug: service lan start\n");
    EXPECT_EQ(slurp(err), "service lan start\n");
}

}  // namespace
