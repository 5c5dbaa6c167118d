// The RADIUS server on the booted lab router, asked by the laptop as an
// access point on the LAN would ask it: a user with limits is accepted with
// its reply attributes, a wrong password refused.
#include <string>

#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

constexpr const char *LAN_SECRET = "lab-radius-secret";

class LabRadius : public LabScenario {
protected:
    static std::string ask(const std::string &user, const std::string &password) {
        RunResult r = lab().in(lab::LAPTOP.ns, {"radtest", "-4", user, password,
                                                std::string(lab::ROUTER_LAN_IP) + ":1812", "0", LAN_SECRET});
        return r.out + r.err;
    }
};

TEST_F(LabRadius, LanClientGetsTheUsersLimits) {
    ASSERT_LAB_UP();
    // The copy of the tree lives on the flash file system.
    ASSERT_EQ(sb().sh("grep -q ' /jffs ' /proc/mounts || mount -t tmpfs none /jffs").status, 0);
    sb().seed({{"radius_enabled", "1"}, {"radius_passphrase", "lab-passphrase"},
               {"radius_clientcount", "1"}, {"radius_client0_usable", "1"},
               {"radius_client0_ipaddr", "192.168.1.0/24"}, {"radius_client0_secret", LAN_SECRET},
               {"radius_usercount", "1"}, {"radius_user0_usable", "1"}, {"radius_user0_enabled", "1"},
               {"radius_user0_name", "guest"}, {"radius_user0_passwd", "guest-pw"},
               {"radius_user0_downstream", "2000"}, {"radius_user0_upstream", "500"}});
    RunResult started = sb().run({"service", "freeradius", "start"});
    ASSERT_EQ(started.status, 0) << started.err;
    auto listening = [] { return sb().sh("busybox netstat -lun | grep -q ':1812 '").status == 0; };
    ASSERT_TRUE(Sandbox::wait_until(listening, 10)) << joined_log(sb()) << started.out << started.err;

    std::string accepted = ask("guest", "guest-pw");
    EXPECT_NE(accepted.find("Received Access-Accept"), std::string::npos) << accepted;
    for (const char *attribute : {"WISPr-Bandwidth-Max-Down = 2048000", "RP-Downstream-Speed-Limit = 2000",
                                  "WISPr-Bandwidth-Max-Up = 512000", "RP-Upstream-Speed-Limit = 500"})
        EXPECT_NE(accepted.find(attribute), std::string::npos) << attribute << "\n" << accepted;
    std::string refused = ask("guest", "wrong");
    EXPECT_NE(refused.find("Received Access-Reject"), std::string::npos) << refused;

    ASSERT_EQ(sb().run({"service", "freeradius", "stop"}).status, 0);
    EXPECT_EQ(sb().run({"pidof", "radiusd"}).out, "");
}

}  // namespace
