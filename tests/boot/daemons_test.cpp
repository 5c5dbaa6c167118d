// The system daemons: busybox syslogd logging where configured, cron's job
// files checked by Debian's cron, and the firmware's own daemons (httpd,
// watchdog, notifier, resetbutton, ttraff, process_monitor) as recorders or
// fake daemons.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "boot/cron_jobs.h"
#include "platform/utils/strings.h"
#include "tests/harness/sandbox.h"

namespace {

using harness::RunResult;
using harness::Sandbox;
using Argv = std::vector<std::string>;
using Calls = std::vector<Argv>;
using Settings = std::map<std::string, std::string>;

// ---------------------------------------------------------------- syslog --

// syslogd is busybox's, run under its own name. Debian's busybox build lacks
// two options of the firmware's: -Z (kernel timestamps in local time) and
// -b N (rotated logs kept); the wrapper removes exactly those, after writing
// the whole argument vector to /tmp/syslogd.argv.
constexpr const char *SYSLOGD_WRAPPER = R"(#!/bin/sh
printf '%s\n' "$@" > /tmp/syslogd.argv
mkdir -p /tmp/bb && ln -sf /usr/bin/busybox /tmp/bb/syslogd
n=$#
while [ "$n" -gt 0 ]; do
  a=$1; shift; n=$((n - 1))
  case $a in
    -Z) ;;
    -b) shift; n=$((n - 1)) ;;
    *) set -- "$@" "$a" ;;
  esac
done
exec /tmp/bb/syslogd "$@"
)";

// The syslogd wrapper ends each argument with a newline, so "-Z\n-L\n" has to come back as {"-Z",
// "-L"}, with no empty last element, for the exact comparisons below to hold.
std::vector<std::string> lines(const std::string &text) { return foreach_words(text, "\n"); }

// Each test gets its own fixture object and so its own sandbox. Within one test, start() may be
// called repeatedly: it stops the running logger first, and settings seeded earlier stay in force.
class Syslog : public ::testing::Test {
protected:
    void SetUp() override {
        sb.write("/sbin/syslogd", SYSLOGD_WRAPPER, 0755);
        sb.shim("klogd");  // the kernel log cannot be read in a user namespace
        ASSERT_EQ(sb.run({"ip", "link", "set", "lo", "up"}).status, 0);
    }
    // Starts syslog with these settings; the argument vector syslogd got.
    Argv start(const Settings &settings) {
        // A logger left from an earlier start() in the same test would keep its old options, so it
        // is stopped before the new settings are applied.
        sb.run({"service", "syslog", "stop"});
        // Without the deletion, a start that launches nothing would return the argument vector of
        // the previous run instead of an empty one.
        sb.sh("rm -f /tmp/syslogd.argv");
        sb.seed(settings);
        RunResult r = sb.run({"service", "syslog", "start"});
        EXPECT_EQ(r.status, 0) << r.err;
        auto argv = sb.read("/tmp/syslogd.argv");
        // An absent file means the wrapper did not run, and this is reported as an empty vector.
        // The disabled case relies on that.
        return argv ? lines(*argv) : Argv{};
    }
    // Logs a line and waits until it is in path (sent again every half
    // second: a datagram to the log host may be lost).
    void expect_logged_to(const std::string &path, const std::string &text) {
        int polls = 0;
        const bool seen = Sandbox::wait_until([&] {
            // The counter is 0 at the first poll, so the line is sent at once and again at polls
            // 25, 50 and so on. Repeats do no harm, because one occurrence in the file is enough.
            if (polls++ % 25 == 0) sb.run({"busybox", "logger", "-t", "test", text});
            auto content = sb.read(path);
            // The log file may not exist yet when polling begins; a failed read counts as "not
            // seen" and the wait goes on.
            return content && content->find(text) != std::string::npos;
        });
        EXPECT_TRUE(seen) << path << " holds: " << sb.read(path).value_or("(no file)");
    }
    Sandbox sb;
};

TEST_F(Syslog, LogsInMemoryModeToTheDefaultFile) {
    // Memory mode passes no -O, so busybox syslogd writes to its built-in default,
    // /var/log/messages, where the next check looks for the line.
    EXPECT_EQ(start({{"syslogd_enable", "1"}, {"syslogd_jffs2", "0"}, {"klogd_enable", "1"}}), (Argv{"-Z", "-L"}));
    expect_logged_to("/var/log/messages", "memory-mode-line");
    // Calls{{}} is one call with no arguments, whereas an empty Calls would mean that klogd was
    // not run.
    EXPECT_EQ(sb.calls("klogd"), (Calls{{}}));
}

TEST_F(Syslog, LogsToFlashAndKeepsTheOldLogs) {
    // The tmpfs makes /jffs a mounted file system, which flash logging requires. The log folder is
    // made by hand so that old logs can lie there before the start.
    ASSERT_EQ(sb.sh("mount -t tmpfs none /jffs && mkdir /jffs/log").status, 0);
    sb.write("/jffs/log/messages", "previous boot\n");
    sb.write("/jffs/log/messages.old", "the boot before\n");
    // These are the arguments as the service passed them. The wrapper records them before it drops
    // -Z and the pair "-b 5", so the firmware's own options can be checked although the busybox in
    // use lacks them.
    EXPECT_EQ(start({{"syslogd_enable", "1"}, {"syslogd_jffs2", "1"}, {"klogd_enable", "0"}}),
              (Argv{"-Z", "-b", "5", "-L", "-O", "/jffs/log/messages"}));
    // The start shifts each log by one name: messages becomes messages.old, and messages.old
    // becomes messages.old.old. The older file has to move first, or the newer one would overwrite
    // it.
    EXPECT_EQ(sb.read("/jffs/log/messages.old"), "previous boot\n");
    EXPECT_EQ(sb.read("/jffs/log/messages.old.old"), "the boot before\n");
    expect_logged_to("/jffs/log/messages", "flash-line");
    EXPECT_TRUE(sb.calls("klogd").empty());
}

TEST_F(Syslog, RemoteHostAddsItsOptionAndReceivesTheLines) {
    // A log host on the sandbox's loopback.
    sb.spawn({"python3", "-c",
              "import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\ns.bind(('127.0.0.1', 5140))\n"
              "open('/tmp/remote.ready', 'w').close()\n"
              "while True:\n    open('/tmp/remote.log', 'ab').write(s.recv(4096) + b'\\n')\n"});
    // The receiver creates the ready file only after bind(). A datagram sent before that has no
    // socket to arrive at and is lost.
    ASSERT_TRUE(Sandbox::wait_until([&] { return sb.exists("/tmp/remote.ready"); }));
    // Only the mount is prepared here, not /jffs/log, so the start has to create that folder
    // itself before syslogd can write its file there.
    ASSERT_EQ(sb.sh("mount -t tmpfs none /jffs").status, 0);
    EXPECT_EQ(start({{"syslogd_enable", "1"}, {"syslogd_jffs2", "1"}, {"syslogd_rem_ip", "127.0.0.1:5140"}}),
              (Argv{"-Z", "-b", "5", "-L", "-R", "127.0.0.1:5140", "-O", "/jffs/log/messages"}));
    // The same line must arrive in both places. With -R alone busybox syslogd sends to the network
    // only; -L is what keeps the local log as well.
    expect_logged_to("/tmp/remote.log", "remote-line");
    expect_logged_to("/jffs/log/messages", "remote-line");
    // Only the flash switch is changed. The enable switch and the remote address remain from the
    // start above, so -R stays while -b and -O go.
    EXPECT_EQ(start({{"syslogd_jffs2", "0"}}), (Argv{"-Z", "-L", "-R", "127.0.0.1:5140"}));
}

TEST_F(Syslog, HostileRemoteAddressAddsNoOption) {
    for (const std::string &value : {std::string("10.0.0.1 -O /etc/passwd"), std::string("10.0.0.1\n-O"),
                                     std::string("$(touch /tmp/pwned)"), std::string(64 * 1024, 'a')}) {
        // Cutting the value to 40 characters keeps the 64 KiB case from flooding a failure
        // message.
        SCOPED_TRACE(value.substr(0, 40));
        EXPECT_EQ(start({{"syslogd_enable", "1"}, {"syslogd_jffs2", "0"}, {"syslogd_rem_ip", value}}),
                  (Argv{"-Z", "-L"}));
    }
    EXPECT_FALSE(sb.exists("/tmp/pwned"));
    EXPECT_TRUE(sb.logged("syslogd_rem_ip is no host address"));
}

// Without a file system on /jffs the folder lies on the root file system:
// the logger stays in memory and says why.
TEST_F(Syslog, UnmountedFlashFolderLogsToMemory) {
    EXPECT_EQ(start({{"syslogd_enable", "1"}, {"syslogd_jffs2", "1"}, {"klogd_enable", "0"}}), (Argv{"-Z", "-L"}));
    EXPECT_FALSE(sb.exists("/jffs/log")) << "nothing is written into the bare folder";
    EXPECT_TRUE(sb.logged("/jffs is not mounted: logging to memory")) << testing::PrintToString(sb.log_lines());
    expect_logged_to("/var/log/messages", "ram-line");
}

TEST_F(Syslog, UnwritableFlashFallsBackToMemoryAndDisabledStartsNothing) {
    // A read-only tmpfs passes a check for a mounted /jffs but fails every write, so this reaches
    // the fallback by another way than the unmounted folder above.
    ASSERT_EQ(sb.sh("mount -t tmpfs -o ro none /jffs").status, 0);
    // The empty remote address counts as "no log host": no -R appears in the vector.
    EXPECT_EQ(start({{"syslogd_enable", "1"}, {"syslogd_jffs2", "1"}, {"syslogd_rem_ip", ""}}), (Argv{"-Z", "-L"}));
    // start() stops the logger of the line above before it seeds the new switch, so the empty
    // vector and the pidof check after it show that nothing was launched in its place.
    EXPECT_EQ(start({{"syslogd_enable", "0"}}), Argv{});
    EXPECT_EQ(sb.run({"pidof", "syslogd"}).out, "") << "stopped, and not started again";
}

// ------------------------------------------------------------------ cron --

constexpr const char *CRON_D = "/tmp/cron.d";

class Cron : public ::testing::Test {
protected:
    // Gives no value when the file is absent and an empty string when it exists without content.
    // The tests need this difference: a job that is off may be a deleted file or an empty one.
    std::optional<std::string> job(const std::string &name) { return sb.read(std::string(CRON_D) + "/" + name); }
    // Seeds on top of what earlier calls in the same test have set, then runs the service. A
    // failed ASSERT in here only leaves this helper; the calling test continues with its own
    // checks.
    void start(const Settings &settings) {
        sb.seed(settings);
        RunResult r = sb.run({"service", "cron", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Sandbox sb;
};

TEST_F(Cron, StopEndsTheDaemon) {
    pid_t cron = sb.fake_daemon("cron");
    ASSERT_EQ(sb.run({"service", "cron", "stop"}).status, 0);
    // The list must match exactly, so a second recorded signal would fail the test as well as a
    // missing one.
    EXPECT_EQ(sb.signals("cron"), (std::vector<int>{SIGTERM}));
    // The process may still be ending when the service command returns, hence the wait instead of
    // a single look.
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(cron); }));
}

TEST_F(Cron, JobFilesFollowTheSettings) {
    sb.shim("cron");
    // The value "2" of schedule_hour_time selects the reboot at a fixed time of day; with "1"
    // further down the same job disappears although schedule_enable is still "1".
    start({{"reconnect_enable", "1"}, {"reconnect_minutes", "30"}, {"reconnect_hours", "4"},
           {"schedule_enable", "1"}, {"schedule_hour_time", "2"}, {"schedule_minutes", "0"},
           {"schedule_hours", "3"}, {"schedule_weekdays", "1,3-5"}, {"cron_jobs", "15 * * * * root /bin/true"}});
    // None of the seeded settings asks for this job, yet it must be written whenever the scheduler
    // is on.
    EXPECT_EQ(job("check_ps"), "*/2 * * * * root /sbin/check_ps\n");
    // Crontab order is minute before hour, so minutes 30 and hours 4 become "30 4", which is 04:30
    // each day.
    EXPECT_EQ(job("pppoe_reconnect"), "30 4 * * * root /sbin/service wan_redial start\n");
    EXPECT_EQ(job("check_schedules"), "0 3 * * 1,3-5 root /sbin/service run_rc_shutdown start; /sbin/reboot\n");
    EXPECT_EQ(job("cron_jobs"), "15 * * * * root /bin/true\n");
    EXPECT_FALSE(job("ppp_peer_backup")) << "/jffs is not mounted";
    EXPECT_FALSE(job("hotss_checkalive"));
    // The files hold commands run as root, so the folder must be open to its owner alone.
    EXPECT_EQ(sb.sh("stat -c %a /tmp/cron.d").out, "700\n");
    EXPECT_EQ(sb.calls("cron"), (Calls{{}}));

    // Only these three keys change; the other settings of the first start still apply. Job files
    // from that start are in the folder already, so their absence proves deletion and not just
    // that nothing was written.
    start({{"reconnect_enable", "0"}, {"schedule_hour_time", "1"}, {"cron_jobs", ""}});
    EXPECT_FALSE(job("pppoe_reconnect")) << "deleted when the job is off";
    EXPECT_FALSE(job("check_schedules"));
    EXPECT_FALSE(job("cron_jobs"));

    // The peer backup copies to flash, so its job is tied to a mounted /jffs. Its absence was
    // checked above before this mount.
    ASSERT_EQ(sb.sh("mount -t tmpfs none /jffs").status, 0);
    start({{"pppoeserver_enabled", "1"}, {"pptpd_enable", "1"}});
    // Both servers share one job file with a line each. The fields "1 0,12" mean 00:01 and 12:01.
    EXPECT_EQ(job("ppp_peer_backup"), "1 0,12 * * * root /bin/cp /tmp/pppoe_peer.db /jffs/etc/freeradius/\n"
                                      "1 0,12 * * * root /bin/cp /tmp/pptp_peer.db /jffs/etc/freeradius/\n");
    start({{"pppoeserver_enabled", "0"}, {"pptpd_enable", "0"}});
    // With /jffs mounted and both servers off, the file remains but is empty, unlike the other
    // jobs, whose files are deleted.
    EXPECT_EQ(job("ppp_peer_backup"), "");

    start({{"cron_enable", "0"}, {"cron_jobs", "1 1 * * * root /bin/true"}});
    EXPECT_FALSE(job("cron_jobs")) << "a disabled scheduler writes nothing";
}

// A time field that is no crontab field leaves its job out: no blank shifts
// text into the root command, no line break adds a job.
TEST_F(Cron, HostileTimeFieldsLeaveTheJobOut) {
    sb.shim("cron");
    // Each row has one bad field and one good one, so the result depends on the bad field alone.
    // Covered are text with blanks, a line break, a minute above 59, a step of zero, a number of
    // 65536 digits and an empty field.
    const std::vector<Settings> hostile = {
        {{"reconnect_minutes", "0 * * * * root touch /tmp/pwned #"}, {"reconnect_hours", "4"}},
        {{"reconnect_minutes", "5"}, {"reconnect_hours", "4\n* * * * * root touch /tmp/pwned"}},
        {{"reconnect_minutes", "61"}, {"reconnect_hours", "4"}},
        {{"reconnect_minutes", "*/0"}, {"reconnect_hours", "4"}},
        {{"reconnect_minutes", std::string(64 * 1024, '1')}, {"reconnect_hours", "4"}},
        {{"reconnect_minutes", ""}, {"reconnect_hours", "4"}},
    };
    // The row is taken by value because the loop adds the enable switch to it, and operator[] is
    // not available on a const map.
    for (Settings s : hostile) {
        SCOPED_TRACE(s["reconnect_minutes"].substr(0, 40) + " / " + s["reconnect_hours"]);
        s["reconnect_enable"] = "1";
        start(s);
        EXPECT_FALSE(job("pppoe_reconnect"));
    }
    // Minutes and hours are valid here, yet the whole job must be left out: a single bad field is
    // enough.
    start({{"schedule_enable", "1"}, {"schedule_hour_time", "2"}, {"schedule_minutes", "0"},
           {"schedule_hours", "3"}, {"schedule_weekdays", "1; touch /tmp/pwned"}});
    EXPECT_FALSE(job("check_schedules"));
    EXPECT_TRUE(sb.logged("schedule_weekdays is no valid time field"));
    EXPECT_FALSE(sb.exists("/tmp/pwned"));
}

TEST(CronTime, KeepAliveRunsThreeMinutesLaterWrappingAtTheHour) {
    // The result is (now + 3) modulo 60: 56 gives 59, the last minute without a wrap, and 57 gives
    // 60, which becomes 0.
    const std::vector<std::pair<int, int>> cases = {{0, 3}, {30, 33}, {56, 59}, {57, 0}, {58, 1}, {59, 2}};
    for (auto [now, expected] : cases) EXPECT_EQ(keepalive_minute(now), expected) << now;
}

// The keep-alive job runs a script; its settings are encoded, so running it
// calls wget once with exactly the expected address and nothing else.
TEST_F(Cron, HotspotKeepAliveEncodesEverySetting) {
    sb.shim("cron");
    sb.shim("wget");
    // The recorder lies in /sbin; mounting it over /usr/bin/wget as well means a call finds the
    // recorder under either path and no request leaves the sandbox.
    ASSERT_EQ(sb.sh("mount --bind /sbin/wget /usr/bin/wget").status, 0);
    start({{"hotss_enable", "1"}, {"hotss_keepalive_host", "portal.example.net"},
           {"wl0_hwaddr", "00:11:22:AA:BB:CC"}, {"hotss_operatorid", "op$(touch /tmp/pwned)"},
           {"hotss_locationid", "1'\"; reboot\n2"}, {"os_date", "Dec  5 2024"}});
    auto line = job("hotss_checkalive");
    ASSERT_TRUE(line);
    const std::vector<std::string> fields = foreach_words(*line, " ");
    // Eight fields are the minute, four stars, the user root, /bin/sh and the script path. A
    // setting that leaked into the line with a blank would raise the count.
    ASSERT_EQ(fields.size(), 8u) << *line;
    // The minute depends on the clock at the time of the start, so only its range can be checked
    // here; the arithmetic has its own test above.
    EXPECT_TRUE(valid_cron_field(fields[0], 0, 59)) << *line;
    EXPECT_EQ(line->substr(line->find(" * ")), " * * * * root /bin/sh /tmp/hotss_checkalive.sh\n");
    // A crontab job ends at its line break, so a second one would mean a second job in the file.
    EXPECT_EQ(std::count(line->begin(), line->end(), '\n'), 1);

    // Cron is only a recorder here, so the script is run by hand, in the way the job line would
    // run it.
    ASSERT_EQ(sb.sh("/bin/sh /tmp/hotss_checkalive.sh").status, 0);
    const Calls calls = sb.calls("wget");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 4u);
    EXPECT_EQ((Argv{calls[0][0], calls[0][1], calls[0][2]}), (Argv{"-q", "-O", "/tmp/lastup.html"}));
    const std::string url = calls[0][3];
    // The colons of the hardware address become dashes, and so do the blanks of the date: "Dec  5
    // 2024" gives "Dec--5-2024". The operator and location ids are joined by "_" and
    // percent-encoded, so "$(" turns into %24%28 and the line break into %0A.
    const std::string expected_start =
        "http://portal.example.net/up.php?mac=00-11-22-AA-BB-CC&nasid=op%24%28touch%20%2Ftmp%2Fpwned%29_1%27%22%3B%20"
        "reboot%0A2&os_date=Dec--5-2024&install=2&uptime=";
    // Only the beginning is compared, because the uptime value at the end differs from run to run.
    EXPECT_EQ(url.substr(0, expected_start.size()), expected_start) << url;
    EXPECT_EQ(url.find_first_of(" :,", std::string("http://").size()), std::string::npos) << url;
    EXPECT_FALSE(sb.exists("/tmp/pwned"));

    // hotss_enable is still "1" from the first start; the host with a path and a command behind it
    // is what removes the job.
    start({{"hotss_keepalive_host", "portal.example.net/x; reboot"}});
    EXPECT_FALSE(job("hotss_checkalive")) << "no host, no keep-alive";
}

TEST_F(Cron, UserJobFilesAreCopiedIn) {
    sb.shim("cron");
    sb.write("/tmp/mycron.d/backup", "0 1 * * * root /bin/true\n");
    sb.write("/tmp/mycron.d/sub/ignored", "x\n");
    sb.write("/tmp/mycron.d/.backup.swp", "* * * * * root /bin/false\n");  // an editor's, not a job
    // This file has the name of a generated job. User files must be copied after the generated
    // ones are written, or the firmware's version would win.
    sb.write("/jffs/mycron.d/check_ps", "*/5 * * * * root /bin/mine\n");
    start({});
    EXPECT_EQ(job("backup"), "0 1 * * * root /bin/true\n");
    EXPECT_EQ(job("check_ps"), "*/5 * * * * root /bin/mine\n") << "the user's file replaces the generated one";
    EXPECT_FALSE(sb.exists("/tmp/cron.d/sub"));
    EXPECT_FALSE(sb.exists("/tmp/cron.d/.backup.swp")) << "\"/tmp/mycron.d/*\" matches no hidden file";
}

// Oracle: Debian's cron reads every generated file (through /etc/cron.d, as
// the firmware's cron reads /tmp/cron.d) and reports syntax errors to syslog.
// A user file with a bad minute shows that errors are reported.
TEST_F(Cron, DebianCronAcceptsEveryGeneratedJobFile) {
    ASSERT_EQ(sb.sh("command -v cron").status, 0) << "Debian's cron is needed (scripts/packages.sh)";
    // Cron logs through syslog, so a real busybox syslogd has to be listening before cron starts.
    // The link lets Debian's cron find the generated files, and the mount is needed for the peer
    // backup job to be written.
    ASSERT_EQ(sb.sh("mkdir -p /tmp/bb && ln -sf /usr/bin/busybox /tmp/bb/syslogd && /tmp/bb/syslogd -O /tmp/syslog && "
                    "ln -sfn /tmp/cron.d /etc/cron.d && mount -t tmpfs none /jffs").status, 0);
    sb.write("/tmp/mycron.d/control", "61 * * * * root /bin/true\n");
    start({{"reconnect_enable", "1"}, {"reconnect_minutes", "*/15"}, {"reconnect_hours", "1-5"},
           {"schedule_enable", "1"}, {"schedule_hour_time", "2"}, {"schedule_minutes", "0,30"},
           {"schedule_hours", "3"}, {"schedule_weekdays", "*"}, {"pppoeserver_enabled", "1"}, {"pptpd_enable", "1"},
           {"cron_jobs", "15 * * * * root /bin/true"}, {"hotss_enable", "1"},
           {"hotss_keepalive_host", "portal.example.net"}, {"wl0_hwaddr", "00:11:22:33:44:55"}});
    // Existence is checked first, since a job file that was never written could not cause a syntax
    // error and would pass the log check unnoticed.
    for (const char *name : {"check_ps", "pppoe_reconnect", "check_schedules", "ppp_peer_backup", "cron_jobs",
                             "hotss_checkalive"})
        EXPECT_TRUE(job(name)) << name;
    // Cron reads its files some time after the start. The error about the control file marks the
    // point where its reading has shown up in the log.
    const bool read = Sandbox::wait_until([&] {
        return sb.read("/tmp/syslog").value_or("").find("while reading /etc/cron.d/control") != std::string::npos;
    });
    const std::string log = sb.read("/tmp/syslog").value_or("");
    ASSERT_TRUE(read) << "cron did not read its files: " << log;
    for (const std::string &l : lines(log)) {
        // Leaving off the first letter matches both "Error" and "error". Of such lines from cron,
        // only those that name the control file are allowed.
        if (l.find("cron") != std::string::npos && l.find("rror") != std::string::npos) {
            EXPECT_NE(l.find("control"), std::string::npos) << l;
        }
    }
}

// ------------------------------------------------------- firmware daemons --

struct WebServerCase {
    Settings settings;
    // One argument vector for each expected start: {} means httpd is not run, {{"-n"}} means one
    // run with that single option.
    Calls expected;
};

TEST(Httpd, OptionsFollowTheSettings) {
    Sandbox sb;
    sb.shim("httpd");
    // Port -p goes with the plain server and -m with the secure one, and a port counts only if its
    // server is on. An empty or invalid port drops just the port option; the server still starts.
    const std::vector<WebServerCase> cases = {
        {{{"http_enable", "1"}, {"http_lanport", "8080"}, {"https_enable", "1"}, {"https_lanport", ""}},
         {{"-n", "-S", "-p", "8080"}}},
        {{{"http_enable", "1"}, {"http_lanport", ""}, {"https_enable", "0"}, {"https_lanport", "443"}}, {{"-n"}}},
        {{{"http_enable", "0"}, {"http_lanport", "80"}, {"https_enable", "1"}, {"https_lanport", "8443"}},
         {{"-S", "-m", "8443"}}},
        {{{"http_enable", "1"}, {"http_lanport", "80 -x; reboot"}, {"https_enable", "1"}, {"https_lanport", "99999"}},
         {{"-n", "-S"}}},
        {{{"http_enable", "0"}, {"https_enable", "0"}}, {}},
        // An empty switch is its factory default: plain on, secure off.
        {{{"http_enable", ""}, {"http_lanport", ""}, {"https_enable", ""}, {"https_lanport", "443"}}, {{"-n"}}},
    };
    for (const WebServerCase &c : cases) {
        // The recorder collects calls across runs, so they are deleted before each case; otherwise
        // the comparison would include those of earlier rows.
        sb.sh("rm -rf /.harness/calls/httpd");
        sb.seed(c.settings);
        ASSERT_EQ(sb.run({"service", "httpd", "start"}).status, 0);
        EXPECT_EQ(sb.calls("httpd"), c.expected);
    }
}

TEST(Httpd, StopEndsTheServerAndItsPidFileSoAStartAlwaysRuns) {
    Sandbox sb;
    sb.seed({{"http_enable", "1"}, {"https_enable", "0"}});
    sb.fake_daemon("httpd");
    // The number is not taken from the fake daemon, yet that daemon must receive the signal and
    // the file must be gone afterwards.
    sb.write("/var/run/httpd.pid", "12345\n");
    ASSERT_EQ(sb.run({"service", "httpd", "stop"}).status, 0);
    EXPECT_EQ(sb.signals("httpd"), (std::vector<int>{SIGTERM}));
    EXPECT_FALSE(sb.exists("/var/run/httpd.pid"));

    sb.shim("httpd");
    // A pid file left behind by a server that no longer runs must not keep a new one from
    // starting.
    sb.write("/var/run/httpd.pid", "12345\n");
    ASSERT_EQ(sb.run({"service", "httpd", "start"}).status, 0);
    EXPECT_EQ(sb.calls("httpd"), (Calls{{"-n"}}));
}

TEST(Watchdog, StartsOnceAndOnlyWhenEnabled) {
    Sandbox sb;
    sb.shim("watchdog");
    sb.seed({{"disable_watchdog", "1"}});
    ASSERT_EQ(sb.run({"service", "watchdog", "start"}).status, 0);
    EXPECT_TRUE(sb.calls("watchdog").empty());
    sb.seed({{"disable_watchdog", "0"}});
    ASSERT_EQ(sb.run({"service", "watchdog", "start"}).status, 0);
    EXPECT_EQ(sb.calls("watchdog").size(), 1u);

    // Now a process of that name is running. The count stays at 1 because the call recorded above
    // is kept and this start must add none.
    pid_t pid = sb.fake_daemon("watchdog");
    ASSERT_EQ(sb.run({"service", "watchdog", "start"}).status, 0);
    EXPECT_EQ(sb.calls("watchdog").size(), 1u) << "one is running already";
    ASSERT_EQ(sb.run({"service", "watchdog", "stop"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); }));
    EXPECT_TRUE(sb.logged("watchdog timer"));
}

struct DaemonCase {
    // Serves as the service name, the recorder's name and the label in a failure message.
    const char *row;
    Settings settings;
    bool started;
};

TEST(SmallDaemons, StartFollowsTheSettings) {
    // Switches are compared as text, so "01" is not "1". process_monitor runs unless it is
    // switched off. ttraff needs its switch and either an interface of its own or a WAN that is
    // not "disabled"; a wlan0 in "wet" mode rules it out.
    const std::vector<DaemonCase> cases = {
        {"notifier", {{"warn_enabled", "1"}}, true},
        {"notifier", {{"warn_enabled", "01"}}, false},
        {"resetbutton", {}, true},
        {"process_monitor", {}, true},
        {"process_monitor", {{"pmonitor_enable", "0"}}, false},
        {"ttraff", {{"ttraff_enable", "1"}, {"ttraff_iface", "eth0"}, {"wan_proto", "disabled"}}, true},
        {"ttraff", {{"ttraff_enable", "1"}, {"wan_proto", "dhcp"}}, true},
        {"ttraff", {{"ttraff_enable", "1"}, {"wan_proto", "disabled"}}, false},
        {"ttraff", {{"ttraff_enable", "1"}, {"wan_proto", "dhcp"}, {"wlan0_mode", "wet"}}, false},
        {"ttraff", {{"ttraff_enable", "0"}, {"ttraff_iface", "eth0"}}, false},
    };
    for (const DaemonCase &c : cases) {
        SCOPED_TRACE(c.row);
        // Settings stay in a sandbox, so each row needs a new one: the ttraff_iface of the first
        // ttraff row would otherwise make the row with a disabled WAN start too.
        Sandbox sb;
        sb.board({{"radios", "1"}});  // the client-bridge case needs a radio wlan0
        sb.shim(c.row);
        sb.seed(c.settings);
        ASSERT_EQ(sb.run({"service", c.row, "start", "-f"}).status, 0);
        EXPECT_EQ(sb.calls(c.row).size(), c.started ? 1u : 0u);
    }
}

TEST(SmallDaemons, StopEndsEachDaemon) {
    Sandbox sb;
    for (const char *name : {"notifier", "resetbutton", "ttraff", "process_monitor"}) {
        SCOPED_TRACE(name);
        pid_t pid = sb.fake_daemon(name);
        ASSERT_EQ(sb.run({"service", name, "stop"}).status, 0);
        EXPECT_EQ(sb.signals(name), (std::vector<int>{SIGTERM}));
        EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); }));
    }
}

// The limits go into the sensor's files in 1/100 degree, on whichever of the
// two kernel layouts the board has (a tmpfs over /sys/devices/platform holds
// the sensor); no file is made where the board has none.
TEST(SmallDaemons, HwmonWritesTheLimitsIntoTheSensorFiles) {
    // The layouts differ in the folder and in the file prefix: temp_max and temp_max_hyst in the
    // first, temp1_max and temp1_max_hyst in the second.
    const std::pair<std::string, std::string> layouts[] = {
        {"/sys/devices/platform/IXP4XX-I2C.0/i2c-adapter:i2c-0/0-0028", "temp"},
        {"/sys/devices/platform/IXP4XX-I2C.0/i2c-0/0-0028", "temp1"},
    };
    for (const auto &[dir, name] : layouts) {
        SCOPED_TRACE(dir);
        Sandbox sb;
        const std::string base = dir + "/" + name;
        ASSERT_EQ(sb.sh("mount -t tmpfs none /sys/devices/platform && mkdir -p " + dir + " && echo 0 > " + base +
                        "_max && echo 0 > " + base + "_max_hyst")
                      .status,
                  0);
        sb.seed({{"hwmon_temp_max", "60"}, {"hwmon_temp_hyst", "55"}});
        ASSERT_EQ(sb.run({"service", "hwmon", "start"}).status, 0);
        // The setting is in whole degrees, so it is multiplied by 100: 60 becomes 6000 and 55
        // becomes 5500.
        EXPECT_EQ(sb.read(base + "_max"), "6000\n");
        EXPECT_EQ(sb.read(base + "_max_hyst"), "5500\n");
        // Two files were made by the setup, so a third could only come from the service, for
        // instance by writing under the other layout's prefix.
        EXPECT_EQ(sb.sh("find /sys/devices/platform -type f | wc -l").out, "2\n") << "a file was made";
        EXPECT_TRUE(sb.logged("hwmon: successfully started"));
    }
}

}  // namespace
