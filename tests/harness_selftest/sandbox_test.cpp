// The sandbox itself: isolation from the host, the router-like root, real
// kernel networking, files and settings as a process inside sees them, and a
// clean end.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using harness::RunResult;
using harness::Sandbox;

// Splits at any run of whitespace, so the column padding in files such as uid_map does not matter.
std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The object of `ip -j link` output that describes interface name.
std::string link_json(const std::string &json, const std::string &name) {
    // The closing quote is part of the search, so "va" does not match an interface called "va1".
    auto at = json.find("\"ifname\":\"" + name + "\"");
    if (at == std::string::npos) return "";
    // The object runs from the nearest '{' before the name to the next "},{", leaving out its
    // closing brace. The last object has no such separator and is taken to the end of the text.
    auto begin = json.rfind('{', at), end = json.find("},{", at);
    return json.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Two processes share a namespace when these link texts are equal. A process that is gone, or
// whose link may not be read, gives "". readlink adds no terminator, so the string is built from
// the returned length.
std::string ns_link(pid_t pid, const char *ns) {
    char target[PATH_MAX];
    std::string path = "/proc/" + std::to_string(pid) + "/ns/" + ns;
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// A host process, told apart from a later one with the same pid.
struct HostProcess {
    pid_t pid;
    // Kept as text, since it is only compared for equality.
    std::string start_time;
};

// Gives "" when the process no longer exists, which still_running relies on.
std::string start_time(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // For an empty stat, rfind returns npos and npos + 2 wraps round to 1, past the end, where
    // substr would throw. The min brings it back to 0.
    std::istringstream fields(stat.substr(std::min(stat.size(), stat.rfind(')') + 2)));
    std::string field;
    // Fields 1 and 2 were cut off above, so counting starts at 3. Each pass overwrites field, and
    // the twentieth leaves field 22 in it.
    for (int i = 3; i <= 22 && fields >> field; ++i) {  // field 22: start time
    }
    return field;
}

// Host processes in the pid namespace the link names ("pid:[4026532...]").
std::vector<HostProcess> processes_in_pid_ns(const std::string &link) {
    std::vector<HostProcess> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        // Entries that are not processes, such as "self", become 0 here and are dropped by the pid
        // > 0 test.
        pid_t pid = atoi(entry.path().filename().c_str());
        if (pid > 0 && ns_link(pid, "pid") == link) found.push_back({pid, start_time(pid)});
    }
    return found;
}

// A vanished process yields "" and a reused pid yields a later start time, so both count as ended.
// A process that has exited but is not yet reaped still has its stat and counts as running.
bool still_running(const HostProcess &p) {
    return start_time(p.pid) == p.start_time;
}

TEST(Sandbox, IsRootInsideButCannotTouchTheHost) {
    Sandbox sb;
    EXPECT_EQ(sb.run({"id", "-u"}).out, "0\n");
    // The three numbers are the first id inside, the first id on the host and the length of the
    // range: root inside is host user 100000, and user 65535 inside is host user 165535.
    EXPECT_EQ(words(sb.run({"cat", "/proc/self/uid_map"}).out),
              (std::vector<std::string>{"0", "100000", "65536"}));
    // This setting is global to the kernel and belongs to the host's root, which is not the root
    // inside.
    RunResult printk = sb.sh("echo 1 > /proc/sys/kernel/printk");
    EXPECT_NE(printk.status, 0);
    EXPECT_NE(printk.err.find("Permission denied"), std::string::npos) << printk.err;
    // /usr is the host's own tree bound read-only, so even root inside cannot create a file there.
    EXPECT_NE(sb.run({"touch", "/usr/velmar-probe"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists("/usr/velmar-probe"));

    // The host must have this file, or its absence inside would prove nothing about isolation.
    ASSERT_TRUE(std::filesystem::exists("/etc/os-release"));
    EXPECT_NE(sb.run({"test", "-e", "/etc/os-release"}).status, 0);
    EXPECT_EQ(sb.run({"id", "-un"}).out, "root\n");  // but the user names are there
}

TEST(Sandbox, ShellIsBusyboxAsh) {
    Sandbox sb;
    EXPECT_EQ(sb.run({"readlink", "/bin/sh"}).out, "/usr/bin/busybox\n");
    // The substring starts at offset 1 and is 3 long, so "abcdef" gives "bcd".
    RunResult r = sb.sh("x=abcdef; [[ $x == abc* ]] && echo ${x:1:3}");  // not in a plain POSIX sh
    EXPECT_EQ(r.out, "bcd\n") << r.err;
}

TEST(Sandbox, CreatesRealInterfacesAndWritesNetSettings) {
    Sandbox sb;
    RunResult made = sb.sh(
        "ip link add va type veth peer name vb && ip link add br0 type bridge && "
        "ip link set va master br0 && ip link set br0 up && ip tuntap add mode tun name tun0");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string links = sb.run({"ip", "-j", "link"}).out;
    // Only va's own object is searched, so another interface with the same master cannot satisfy
    // the check.
    EXPECT_NE(link_json(links, "va").find("\"master\":\"br0\""), std::string::npos) << links;
    EXPECT_NE(link_json(links, "vb"), "") << links;
    EXPECT_NE(link_json(links, "tun0"), "") << links;
    EXPECT_TRUE(sb.exists("/sys/class/net/br0/bridge"));

    // Writing both values makes sure at least one write changes the setting, whatever it was at
    // the start.
    for (const char *value : {"1", "0"}) {
        ASSERT_EQ(sb.sh(std::string("echo ") + value + " > /proc/sys/net/ipv4/ip_forward").status,
                  0);
        EXPECT_EQ(sb.read("/proc/sys/net/ipv4/ip_forward"), std::string(value) + "\n");
    }
}

TEST(Sandbox, WritesIntoFileSystemsMountedInside) {
    Sandbox sb;
    ASSERT_EQ(sb.sh("mkdir -p /tmp/m && mount -t tmpfs none /tmp/m").status, 0);
    // The tmpfs was mounted after the sandbox started and exists only in its mount namespace. A
    // write that missed that mount would not show up in the stat run inside.
    sb.write("/tmp/m/sub/file", "written from outside\n");
    EXPECT_EQ(sb.read("/tmp/m/sub/file").value_or(""), "written from outside\n");
    EXPECT_EQ(sb.sh("stat -c %u /tmp/m/sub/file").out, "0\n");  // the sandbox's root owns it
}

TEST(Sandbox, HasTheImageAndTheHostsProgramVariants) {
    Sandbox sb;
    // Debian picks iptables' back end through /etc/alternatives.
    RunResult r = sb.run({"iptables-save"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sb.exists("/etc/velmar/defaults"));
    EXPECT_TRUE(sb.exists("/run"));
    // Firmware-only commands are recorded, never the host's programs.
    EXPECT_EQ(sb.run({"ledtool", "4", "1"}).status, 0);
    // One inner list for each call, holding the arguments without the command's name.
    EXPECT_EQ(sb.calls("ledtool"), (std::vector<std::vector<std::string>>{{"4", "1"}}));
}

TEST(Sandbox, DaemonsMaySwitchGroups) {
    Sandbox sb;
    RunResult r = sb.run({"setpriv", "--groups", "5,20", "id", "-G"});
    // The group id 0 stays and is printed first, then the two supplementary groups. A user
    // namespace can forbid setgroups, and setpriv would then fail.
    EXPECT_EQ(r.out, "0 5 20\n") << r.err;
}

TEST(Sandbox, TwoSandboxesDoNotSeeEachOther) {
    Sandbox a, b;
    ASSERT_EQ(
        a.run({"ip", "link", "add", "only_a", "type", "veth", "peer", "name", "only_a1"}).status,
        0);
    a.write("/tmp/only_a", "a");
    EXPECT_NE(b.run({"ip", "link", "show", "only_a"}).status, 0);
    EXPECT_FALSE(b.exists("/tmp/only_a"));
    EXPECT_FALSE(std::filesystem::exists("/sys/class/net/only_a"));  // nor does the host
}

TEST(Sandbox, FilesAreSeenAsInside) {
    Sandbox sb;
    sb.write("/jffs/new/dir/fixture", "a\n", 0600);  // missing folders are made
    EXPECT_EQ(sb.run({"stat", "-c", "%u %g %a", "/jffs/new/dir/fixture"}).out, "0 0 600\n");
    ASSERT_EQ(sb.sh("echo b >> /jffs/new/dir/fixture").status, 0);  // owned by root inside
    EXPECT_EQ(sb.read("/jffs/new/dir/fixture"), "a\nb\n");

    // An absolute link resolves in the private root (the host has no /.harness).
    ASSERT_EQ(sb.sh("echo inside > /.harness/probe && ln -s /.harness/probe /etc/link").status, 0);
    EXPECT_EQ(sb.read("/etc/link"), "inside\n");
    // A missing file gives no value at all, which keeps it apart from an empty one.
    EXPECT_FALSE(sb.read("/etc/absent").has_value());
    EXPECT_FALSE(sb.exists("/etc/absent"));

    sb.board({{"brand", "7"}, {"base_mac", "02:00:00:00:00:01"}});
    // The keys come out sorted, not in the order given: base_mac precedes brand.
    EXPECT_EQ(sb.run({"cat", "/etc/velmar/board"}).out, "base_mac=02:00:00:00:00:01\nbrand=7\n");
}

TEST(Sandbox, LogLinesComeFromTheLogFileOfTheEnvironment) {
    Sandbox sb;
    EXPECT_TRUE(sb.log_lines().empty());
    // The variable is expanded by the shell inside, so this also checks that commands receive it.
    ASSERT_EQ(
        sb.sh("echo 'lan: started' >> \"$VELMAR_LOG_FILE\"; echo 'wan: up' >> \"$VELMAR_LOG_FILE\"")
            .status,
        0);
    EXPECT_EQ(sb.log_lines(), (std::vector<std::string>{"lan: started", "wan: up"}));
    EXPECT_TRUE(sb.logged("wan: up"));
    EXPECT_FALSE(sb.logged("wan: down"));
}

TEST(Sandbox, CommandsGetInputAndACleanEnvironment) {
    Sandbox sb;
    RunResult r = sb.run({"sh", "-c", "cat; env | sort"}, {{"EXTRA", "x y"}}, "line\n");
    // The whole output is compared, so any variable leaking in from the host's environment would
    // fail the test. cat finishes only at the end of its input, so run must also close that input.
    EXPECT_EQ(r.out,
              "line\nEXTRA=x y\nHOME=/root\nPATH=/sbin:/bin:/usr/sbin:/usr/bin\nPWD=/\nSHLVL=1\n"
              "VELMAR_LOG_FILE=/.harness/log\n");
    // Death by a signal is reported the way a shell does it, as 128 plus the signal number.
    EXPECT_EQ(sb.sh("kill -USR1 $$").status, 128 + SIGUSR1);
    // A daemon left running with the command's output does not hold up the run.
    RunResult daemon = sb.sh("echo started; sleep 1000 &");
    EXPECT_EQ(daemon.status, 0);
    EXPECT_EQ(daemon.out, "started\n");
}

TEST(Sandbox, HarnessFailuresFailTheTest) {
    Sandbox sb;
    // The failures expected below are collected here instead of failing this test. The inner block
    // ends the interception, so the assertions after it report normally again.
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        sb.run({"no-such-program", "x"});
        sb.spawn({"no-such-daemon"});
    }
    // Exactly one failure for each of the two calls, stored in the order they were made.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("no-such-program"),
              std::string::npos);
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find("no-such-daemon"),
              std::string::npos);
    EXPECT_EQ(sb.sh("exit 127").status, 127);  // a command's own status is no harness failure
}

TEST(Sandbox, SeedsAndReadsSettingsThroughNvram) {
    Sandbox sb;
    sb.seed({{"lan_ipaddr", "192.168.1.1"}, {"spaced", "a b=c"}, {"empty", ""}});
    EXPECT_EQ(sb.setting("lan_ipaddr"), "192.168.1.1");
    EXPECT_EQ(sb.setting("spaced"), "a b=c");
    // setting() returns "" for an empty value and for one never set; only has_setting() tells them
    // apart.
    EXPECT_TRUE(sb.has_setting("empty"));
    EXPECT_EQ(sb.setting("empty"), "");
    EXPECT_FALSE(sb.has_setting("never_set"));
    EXPECT_EQ(sb.setting("never_set"), "");
}

TEST(Sandbox, InitRecordsSignalsFromInside) {
    Sandbox sb;
    // The kernel drops signals sent to pid 1 from inside its own namespace unless it has a handler
    // for them, so the record shows that init handles SIGTERM.
    ASSERT_EQ(sb.run({"kill", "-TERM", "1"}).status, 0);  // as `reboot` does on a router
    EXPECT_TRUE(
        Sandbox::wait_until([&] { return sb.signals("init") == std::vector<int>{SIGTERM}; }));
    EXPECT_EQ(sb.run({"true"}).status, 0);  // and the sandbox lives on
}

TEST(Sandbox, EndsEveryProcessAndRemovesTheRoot) {
    // Both are declared outside the block so that they outlive the sandbox, whose destructor runs
    // at the closing brace.
    std::string root;
    std::vector<HostProcess> inside;
    {
        Sandbox sb;
        root = sb.root();
        sb.fake_daemon("stubborn", true);
        sb.spawn({"sleep", "1000"});
        // These are host pids, gathered while init is alive, because its namespace link is what
        // identifies the others.
        inside = processes_in_pid_ns(ns_link(sb.init_pid(), "pid"));
        ASSERT_EQ(inside.size(), 3u);  // init, the daemon, sleep
    }
    for (const auto &p : inside) EXPECT_FALSE(still_running(p)) << "pid " << p.pid;
    EXPECT_FALSE(std::filesystem::exists(root));
}

// A command inside whose launcher was killed first is adopted by the test
// process; the sandbox must still end.
TEST(Sandbox, EndsWhenALauncherDiedBeforeItsCommand) {
    std::string root;
    {
        Sandbox sb;
        root = sb.root();
        const std::string init = std::to_string(sb.init_pid());
        pid_t launcher = fork();
        if (launcher == 0) {
            execl(VELMAR_BIN_DIR "/vsandbox", "vsandbox", "run", init.c_str(), "--", "sleep", "1000",
                  nullptr);
            // Reached only if execl fails. _exit keeps the forked copy from running the rest of
            // the test or its cleanup.
            _exit(127);
        }
        // Once sleep is visible inside, the launcher's child has joined the sandbox and started
        // the command, so the children file read next has an entry.
        ASSERT_TRUE(Sandbox::wait_until([&] { return sb.run({"pidof", "sleep"}).status == 0; }));
        const std::string proc = "/proc/" + std::to_string(launcher);
        std::ifstream children(proc + "/task/" + std::to_string(launcher) + "/children");
        pid_t entrant = 0;
        ASSERT_TRUE(children >> entrant);  // the launcher's child that joined the sandbox
        ASSERT_EQ(kill(entrant, SIGKILL), 0);
        ASSERT_TRUE(Sandbox::wait_until([&] {
            // Field 4 is the parent's pid, which reads as 0 when the parent is outside the
            // reader's pid namespace. Splitting at spaces works because the name "sleep" has none.
            return sb.run({"sh", "-c", "cut -d' ' -f4 /proc/$(pidof sleep)/stat"}).out == "0\n";
        }));  // its parent is outside now
    }
    // Getting here shows that the destructor did not hang on the adopted command.
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
