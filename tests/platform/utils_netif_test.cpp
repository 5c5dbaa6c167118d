// ifconfig against the loopback device of a private network namespace; the
// result is read back with `ip -j` and with the kernel's flag word.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/utils/exec.h"
#include "platform/utils/netif.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::TempDir;

namespace {

// Changes the loopback device inside a new network namespace and notes its state after each call.
// The flags come from an ioctl and the addresses from the JSON that ip prints into a scratch file;
// lo_state joins both into one line. The steps build on one another, since each starts from the
// state the last one left, so their order is part of what is expected.
short lo_flags() {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req{};
    strcpy(req.ifr_name, "lo");
    ioctl(sock, SIOCGIFFLAGS, &req);
    close(sock);
    return req.ifr_flags;
}

// "UP ALLMULTI LOOPBACK" as far as set, then the IPv4 addresses `ip` reports.
std::string lo_state(const std::string &scratch) {
    short f = lo_flags();
    std::string s;
    for (auto [bit, name] : {std::pair{IFF_UP, "UP"}, {IFF_ALLMULTI, "ALLMULTI"}, {IFF_LOOPBACK, "LOOPBACK"}})
        if (f & bit)
            s += std::string(name) + " ";
    const char *argv[] = {"ip", "-j", "-4", "addr", "show", "dev", "lo", nullptr};
    if (_evalpid(argv, scratch.c_str(), 0, nullptr) != 0)
        return s + "(ip failed: " + slurp(scratch) + ")";
    std::string json = slurp(scratch);
    for (size_t pos = 0; (pos = json.find("\"local\":\"", pos)) != std::string::npos;) {
        pos += 9;
        size_t end = json.find('"', pos);
        size_t plen = json.find("\"prefixlen\":", end);
        s += json.substr(pos, end - pos) + "/" + std::to_string(atoi(json.c_str() + plen + 12)) + " ";
    }
    return s;
}

TEST(Netif, IfconfigSetsFlagsAddressAndNetmask) {
    TempDir tmp;
    std::string scratch = tmp / "ip.json";
    auto r = run_in_child([&] {
        // A new network namespace starts with its loopback down and without an address, which is
        // the "start" line expected below.
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("unshare failed: ") + strerror(errno);
        setenv("VELMAR_LOG_FILE", (tmp / "log").c_str(), 1);
        std::string steps = "start: " + lo_state(scratch) + "\n";
        auto step = [&](const char *what, int rc) {
            steps += std::string(what) + " rc=" + std::to_string(rc) + ": " + lo_state(scratch) + "\n";
        };
        step("up", ifconfig("lo", IFUP, "10.1.2.3", "255.255.0.0"));
        // Null for address and netmask leaves both as they are, so only the flags change here.
        step("allmulti", ifconfig("lo", IFUP_ALLMULTI, nullptr, nullptr));
        // Plain IFUP takes ALLMULTI away again, and a netmask given alone turns /16 into /24 while
        // the address stays.
        step("up again", ifconfig("lo", IFUP, nullptr, "255.255.255.0"));
        // Flags 0 would take the device down, yet it is still UP afterwards: the bad address is
        // refused before anything is applied.
        step("bad address", ifconfig("lo", 0, "10.1.2", nullptr));
        // Clears UP only; the address stays on the device.
        step("down", ifconfig("lo", 0, nullptr, nullptr));
        step("no such device", ifconfig("velmar-none0", IFUP, "10.9.9.9", nullptr));
        return steps;
    });
    EXPECT_EQ(r.report,
              "start: LOOPBACK \n"
              "up rc=0: UP LOOPBACK 10.1.2.3/16 \n"
              "allmulti rc=0: UP ALLMULTI LOOPBACK 10.1.2.3/16 \n"
              "up again rc=0: UP LOOPBACK 10.1.2.3/24 \n"
              "bad address rc=-1: UP LOOPBACK 10.1.2.3/24 \n"
              "down rc=0: LOOPBACK 10.1.2.3/24 \n"
              "no such device rc=-1: LOOPBACK 10.1.2.3/24 \n");
    // The "-" after the bad address stands for the null netmask. Only the two failing steps leave
    // a line.
    EXPECT_EQ(slurp(tmp / "log"),
              "ifconfig: lo: bad address 10.1.2/-\n"
              "ifconfig: velmar-none0: SIOCGIFFLAGS: No such device\n");
}

}  // namespace
