// Scheduled access restrictions: the `filter` command that cron runs and
// `filtersync`, against the rules the build loaded.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "boot/cron_jobs.h"
#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

// Runs the service in a sandbox and checks that the kernel's lan2wan chain, the state list in
// /tmp/.rule and the cron file agree about which rules are on. A test seeds settings from
// scheduled_rules, builds with start_firewall, then switches rules through the filter command,
// filtersync or a generated cron line. lan2wan reads the outcome back from the kernel after each
// step. One test skips the build on purpose.
constexpr const char *CRON_JOB_FILE = "/tmp/cron.d/access_restrictions";

// The jumps come back in chain order and with duplicates kept, so comparing the vector also checks
// rule order and that no jump was added twice.
std::vector<std::string> lan2wan(const harness::Sandbox &sb) {
    std::vector<std::string> jumps;
    for (const std::string &rule : table_rules(iptables_save(sb, "filter"), "filter"))
        if (rule.rfind("-A lan2wan", 0) == 0) jumps.push_back(rule.substr(14));  // after "-A lan2wan -j "
    return jumps;
}

// The schedules are in local time: the service runs with TZ=UTC0 here, and
// the windows are computed in UTC.
const std::map<std::string, std::string> UTC = {{"TZ", "UTC0"}};

// A window around now (or away from it), as "h:m h:m 0-6".
std::string window(bool around_now) {
    time_t t = time(nullptr);
    struct tm now;
    gmtime_r(&t, &now);
    // Adding 23 modulo 24 steps one hour back without going negative. At 14:30 the window around
    // now is 13:0 to 15:0 and the other is 16:0 to 17:0; at 0:30 the first is 23:0 to 1:0 and
    // crosses midnight. The away window opens more than an hour from now, so a test does not run
    // into it.
    int start = (now.tm_hour + (around_now ? 23 : 2)) % 24, end = (now.tm_hour + (around_now ? 1 : 3)) % 24;
    return std::to_string(start) + ":0 " + std::to_string(end) + ":0 0-6";
}

// Rule 1 always on, rule 2 scheduled away from now, rule 3 scheduled now.
Settings scheduled_rules(const std::string &tod3) {
    // Only rule 3's window is a parameter, so a test can build with it due or not due while rules
    // 1 and 2 stay the same.
    return with(gateway_settings(), {{"filter_rule1", "$STAT:1$$"}, {"filter_tod1", "0:0 23:59 0-6"},
                                     {"filter_ip_grp1", "10"}, {"filter_rule2", "$STAT:1$$"},
                                     {"filter_tod2", window(false)}, {"filter_ip_grp2", "11"},
                                     {"filter_rule3", "$STAT:1$$"}, {"filter_tod3", tod3},
                                     {"filter_ip_grp3", "12"}});
}

class Schedules : public ::testing::Test {
protected:
    harness::Sandbox sb;
    void SetUp() override { ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge").status, 0); }
};

TEST_F(Schedules, BuildWritesJumpsStateAndCronLines) {
    prepare(sb, scheduled_rules(window(true)));
    ASSERT_EQ(start_firewall(sb, UTC).status, 0);
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_3"}));
    // One flag per rule number, starting with rule 1 and each followed by a comma: rules 1 and 3
    // are on, rule 2 waits for its window.
    EXPECT_EQ(sb.read("/tmp/.rule").value_or(""), "1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
    std::vector<std::string> cron = lines_of(sb.read(CRON_JOB_FILE).value_or(""));
    // The PATH line, then an add and a del line for each of rules 2 and 3. The all-day rule 1
    // needs no switching and gets none.
    ASSERT_EQ(cron.size(), 5u);
    EXPECT_EQ(cron[0], "PATH=/sbin:/bin:/usr/sbin:/usr/bin");
    // Only the tail is compared, because the minute and hour before it depend on when the test
    // runs.
    EXPECT_NE(cron[1].find("* * 0-6 root /sbin/filter add 2"), std::string::npos) << cron[1];
    EXPECT_NE(cron[2].find("* * 0-6 root /sbin/filter del 2"), std::string::npos) << cron[2];
}

// A job line as cron runs it: the command through /bin/sh, in cron's own
// environment (its PATH has no sbin folder) with the file's settings on top.
harness::RunResult run_as_cron(const harness::Sandbox &sb, const std::string &file, const std::string &command_end) {
    // env -i drops the inherited environment. Assignments from the cron file are appended after
    // these, and env lets the later PATH win, as a setting in the file does under cron.
    std::vector<std::string> argv = {"env", "-i", "HOME=/root", "LOGNAME=root", "SHELL=/bin/sh", "PATH=/usr/bin:/bin"};
    std::string job;
    for (const std::string &line : lines_of(file)) {
        // An assignment has an equals sign and no blank, while a job line has blanks between its
        // fields. If no job matches, job stays empty and the field check below fails.
        if (line.find('=') != std::string::npos && line.find(' ') == std::string::npos) argv.push_back(line);
        else if (line.ends_with(command_end)) job = line;
    }
    std::istringstream words(job);
    // Five time fields and the user name; what remains on the line is the command.
    std::vector<std::string> fields(6);
    for (std::string &f : fields) words >> f;
    EXPECT_TRUE(valid_cron_field(fields[0], 0, 59) && valid_cron_field(fields[1], 0, 23) && fields[2] == "*" &&
                fields[3] == "*" && valid_cron_field(fields[4], 0, 7))
        << "not a job line: " << job;
    EXPECT_EQ(fields[5], "root") << job;
    std::string command;
    std::getline(words >> std::ws, command);
    // The command stays one argument, so the shell splits it into words, as under cron.
    argv.insert(argv.end(), {"/bin/sh", "-c", command});
    return sb.run(argv);
}

TEST_F(Schedules, GeneratedCronLinesSwitchTheirRule) {
    prepare(sb, scheduled_rules(window(true)));
    ASSERT_EQ(start_firewall(sb, UTC).status, 0);
    const std::string file = sb.read(CRON_JOB_FILE).value_or("");
    harness::RunResult add = run_as_cron(sb, file, "/sbin/filter add 2");
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_2", "grp_3"})) << add.err;
    harness::RunResult del = run_as_cron(sb, file, "/sbin/filter del 3");
    // Runs on the state the add left behind, so grp_2 must survive the removal of grp_3.
    EXPECT_EQ(del.status, 0) << del.err;
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_2"})) << del.err;
}

// A day list cron would refuse would make it ignore the whole file: that
// schedule is left out alone.
TEST_F(Schedules, DayListsCronRefusesAreLeftOut) {
    Settings s = scheduled_rules(window(true));
    // The range 1- has no end day.
    s["filter_tod2"] = "1:0 2:0 1-";
    prepare(sb, s);
    ASSERT_EQ(start_firewall(sb, UTC).status, 0);
    const std::string file = sb.read(CRON_JOB_FILE).value_or("");
    EXPECT_EQ(file.find("filter add 2"), std::string::npos) << file;
    EXPECT_NE(file.find("filter add 3"), std::string::npos) << file;
    EXPECT_TRUE(sb.logged("time or day list not valid"));
}

TEST_F(Schedules, FilterAddAndDelKeepRuleOrder) {
    prepare(sb, scheduled_rules(window(true)));
    ASSERT_EQ(start_firewall(sb, UTC).status, 0);
    ASSERT_EQ(sb.run({"service", "filter", "main", "add", "2"}, UTC).status, 0);
    // grp_2 must land between its neighbours, not at the end of the chain.
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_2", "grp_3"}));
    EXPECT_EQ(sb.read("/tmp/.rule").value_or(""), "1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
    ASSERT_EQ(sb.run({"service", "filter", "main", "add", "2"}, UTC).status, 0);  // twice: still one jump
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_2", "grp_3"}));
    ASSERT_EQ(sb.run({"service", "filter", "main", "del", "3"}, UTC).status, 0);
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_2"}));
    EXPECT_EQ(sb.read("/tmp/.rule").value_or(""), "1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
}

TEST_F(Schedules, FilterRefusesWhatIsNoRule) {
    prepare(sb, scheduled_rules(window(true)));
    ASSERT_EQ(start_firewall(sb, UTC).status, 0);
    harness::RunResult usage = sb.run({"service", "filter", "main", "add"}, UTC);
    EXPECT_NE(usage.status, 0);
    EXPECT_EQ(usage.err, "usage: filter [add|del] number\n");
    // Numbers outside 1 to 20 and non-numbers still exit with 0, unlike a missing number, so only
    // the unchanged chain and state list show that they were refused.
    for (const char *n : {"0", "21", "-3", "x"}) {
        harness::RunResult r = sb.run({"service", "filter", "main", "add", n}, UTC);
        EXPECT_EQ(r.status, 0) << n;
    }
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_3"}));
    EXPECT_EQ(sb.read("/tmp/.rule").value_or(""), "1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
}

TEST_F(Schedules, FiltersyncFollowsTheClock) {
    // Built while rule 3's window was elsewhere; now it is due.
    prepare(sb, scheduled_rules(window(false)));
    ASSERT_EQ(start_firewall(sb, UTC).status, 0);
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1"}));
    // Seeding changes the setting alone; the chain follows when filtersync runs.
    sb.seed({{"filter_tod3", window(true)}});
    ASSERT_EQ(sb.run({"service", "filtersync", "main"}, UTC).status, 0);
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1", "grp_3"}));
    EXPECT_EQ(sb.setting("tod3_enabled"), "1");
    // And off again when the window has moved away.
    sb.seed({{"filter_tod3", window(false)}});
    ASSERT_EQ(sb.run({"service", "filtersync", "main"}, UTC).status, 0);
    EXPECT_EQ(lan2wan(sb), (std::vector<std::string>{"grp_1"}));
    // Switching off removes the setting instead of storing 0.
    EXPECT_FALSE(sb.has_setting("tod3_enabled"));
}

TEST_F(Schedules, FiltersyncWithoutBuildDoesNothing) {
    // Rule 3 is due now, so the absent tod3_enabled comes from the skipped build, not from the
    // clock.
    prepare(sb, scheduled_rules(window(true)));
    ASSERT_EQ(sb.run({"service", "filtersync", "main"}, UTC).status, 0);
    EXPECT_FALSE(sb.has_setting("tod3_enabled"));
}

}  // namespace
