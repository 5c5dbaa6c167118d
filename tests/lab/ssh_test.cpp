// SSH to the booted lab router: the configured login works from the LAN; from
// the ISP's side the port is closed until remote SSH management is enabled.
#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

class LabSsh : public LabScenario {};

TEST_F(LabSsh, LoginFromTheLanWithTheConfiguredCredentials) {
    ASSERT_LAB_UP();
    // One command answers two questions: the echo shows that the login ran a command, and the
    // hostname, compared below with ROUTER_NAME, shows that it ran on the router.
    RunResult r = ssh_login(lab(), lab::LAPTOP.ns, lab::ROUTER_LAN_IP, "echo logged-in; cat /proc/sys/kernel/hostname");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("logged-in\n") + lab::ROUTER_NAME + "\n") << r.err;

    // The doubled -y makes dbclient skip the host key check, which would otherwise prompt, and
    // timeout ends a hanging attempt after 10 seconds.
    RunResult wrong = lab().in(lab::LAPTOP.ns, {"env", "DROPBEAR_PASSWORD=not-the-password", "timeout", "10",
                                                "dbclient", "-y", "-y", std::string("root@") + lab::ROUTER_LAN_IP,
                                                "echo logged-in"});
    EXPECT_NE(wrong.status, 0);
    EXPECT_EQ(wrong.out.find("logged-in"), std::string::npos) << "a wrong password was let in";
}

TEST_F(LabSsh, FromTheIspOnlyWhenRemoteSshIsEnabled) {
    ASSERT_LAB_UP();
    const std::string wan_ip = lab().setting("wan_ipaddr");
    EXPECT_EQ(greeting(lab(), lab::ISP_NS, wan_ip, "22"), "") << "the SSH port answers on the WAN";
    // The LAN must get a banner while the WAN gets nothing; otherwise a stopped SSH server would
    // also satisfy the check above.
    EXPECT_NE(greeting(lab(), lab::LAPTOP.ns, lab::ROUTER_LAN_IP, "22").find("SSH-2.0-"), std::string::npos)
        << "the SSH server does not answer on the LAN";

    // Seeding only changes the settings; the firewall start that follows puts them into effect, so
    // it has to come before the login from the ISP.
    sb().seed({{"remote_mgt_ssh", "1"}, {"sshd_wanport", "22"}});
    RunResult fw = sb().run({"service", "firewall", "start"});
    ASSERT_EQ(fw.status, 0) << fw.err;
    RunResult r = ssh_login(lab(), lab::ISP_NS, wan_ip, "echo logged-in");
    EXPECT_EQ(r.out, "logged-in\n") << "remote SSH enabled, login from the ISP: " << r.err << "\n"
                                    << sb().run({"iptables-save"}).out;
}

}  // namespace
