// WAN events on the booted lab router: the ISP renumbers at a renewal, and the
// ISP goes away and comes back; the router follows by itself (the DHCP
// client's events, wan_done), with routes, rules and the DNS server in step.
//
// Lease times are minutes; the DHCP client's renewal is brought forward with
// SIGUSR1 (what its timer would do at half the lease time).
#include <set>

#include "lab/lab_ipv6.h"
#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

class WanEvents : public LabScenario {
protected:
    static std::string router_dhcp_client() {
        std::string pid = sb().read("/var/run/udhcpc.pid").value_or("");
        return pid.substr(0, pid.find('\n'));
    }
    static void renewal_time() {
        ASSERT_EQ(sb().run({"kill", "-USR1", router_dhcp_client()}).status, 0) << "no WAN DHCP client";
    }
    static std::string dnsmasq_pid() { return sb().sh("busybox pidof dnsmasq").out; }

    // What the router's state says about its WAN address, in one text (for
    // the failure message) and whether all of it agrees with `ip`.
    static bool wan_in_step(const std::string &ip, std::string &seen) {
        const std::string addr = lab::addresses_of(sb(), lab::WAN_PORT);
        const std::string route = sb().run({"ip", "-4", "route", "show", "default"}).out;
        const std::string nat = sb().run({"iptables-save", "-t", "nat"}).out;
        const std::string resolv = sb().read("/tmp/resolv.dnsmasq").value_or("");
        seen = "wan_ipaddr=" + lab().setting("wan_ipaddr") + "\n" + lab::WAN_PORT + ": " + addr + "default: " + route +
               "resolv.dnsmasq:\n" + resolv + "nat:\n" + nat;
        return lab().setting("wan_ipaddr") == ip && addr == ip + "/24\n" &&
               route.rfind(std::string("default via ") + lab::ISP_GATEWAY + " dev " + lab::WAN_PORT, 0) == 0 &&
               nat.find("-d " + ip + "/32") != std::string::npos &&
               resolv == std::string("nameserver ") + lab::ISP_GATEWAY + "\nnameserver " + lab::ISP_DNS2 +
                             "\nnameserver " + lab::ISP_V6_DNS + "\n";
    }

    // Waits until the router has a WAN address from `pool` and everything
    // agrees with it.
    static std::string wait_for_wan_in(lab::Pool pool, double seconds) {
        std::string ip, seen;
        bool ok = Sandbox::wait_until(
            [&] {
                ip = lab().setting("wan_ipaddr");
                return lab::in_pool(ip, pool) && wan_in_step(ip, seen);
            },
            seconds);
        EXPECT_TRUE(ok) << "expected a WAN address in " << lab::pool_address(pool.first) << "-"
                        << lab::pool_address(pool.last) << " with route, rules and DNS in step; found:\n"
                        << seen << "\nlog:\n" << joined_log(sb());
        return ok ? ip : "";
    }

    // Traffic from the LAN leaves from `ip` again, and the forward answers there.
    static void traffic_follows(const std::string &ip) {
        RunResult seen = http_get(lab(), lab::LAPTOP.ns, std::string("http://") + lab::WEB_HOST_NAME + "/cgi-bin/whoami");
        EXPECT_EQ(seen.out, ip + "\n") << seen.err;
        RunResult forwarded = http_get(lab(), lab::ISP_NS, "http://" + ip + ":" + lab::FORWARDED_PORT + "/");
        EXPECT_EQ(forwarded.out, lab::NAS.page) << forwarded.err;
    }
};

// Each scenario on a lab of its own: the second must not start from the
// first one's renumbered WAN.
class LabWanRenewal : public WanEvents {};
class LabIspOutage : public WanEvents {};

TEST_F(LabWanRenewal, NewAddressIsFollowed) {
    ASSERT_LAB_UP();
    const std::string old_ip = lab().setting("wan_ipaddr"), old_dnsmasq = dnsmasq_pid();
    ASSERT_TRUE(lab::in_pool(old_ip, lab::BOOT_POOL)) << old_ip;

    ASSERT_EQ(lab::isp_renumber(sb(), lab::RENUMBERED_POOL), "");
    renewal_time();
    const std::string ip = wait_for_wan_in(lab::RENUMBERED_POOL, 30);
    ASSERT_FALSE(ip.empty());
    EXPECT_EQ(sb().run({"iptables-save", "-t", "nat"}).out.find(old_ip), std::string::npos)
        << "rules of the old address " << old_ip << " are left";
    EXPECT_TRUE(sb().logged("WAN is up. IP: " + ip)) << "wan_done did not run again:\n" << joined_log(sb());
    EXPECT_FALSE(dnsmasq_pid().empty()) << "the DNS server is gone";
    EXPECT_NE(dnsmasq_pid(), old_dnsmasq) << "wan_done restarts the DNS server";
    EXPECT_EQ(lab().setting("wanup"), "1");
    traffic_follows(ip);
}

TEST_F(LabIspOutage, RouterRecoversWhenTheIspComesBack) {
    ASSERT_LAB_UP();
    ASSERT_EQ(lab::isp_away(sb()), "");
    renewal_time();  // the renewal falls into the outage: the lease is lost
    EXPECT_TRUE(Sandbox::wait_until([] { return lab().setting("wan_ipaddr") == "0.0.0.0"; }, 40))
        << "the router kept a lease nobody renewed: wan_ipaddr=" << lab().setting("wan_ipaddr");
    EXPECT_EQ(lab::addresses_of(sb(), lab::WAN_PORT), "") << "the lost lease's address is still on the port";
    EXPECT_NE(http_get(lab(), lab::LAPTOP.ns, std::string("http://") + lab::WEB_HOST_IP + "/", 2).status, 0);

    // The ISP is back, renumbered; nobody touches the router.
    ASSERT_EQ(lab::isp_back(sb(), lab::RENUMBERED_POOL), "");
    const std::string ip = wait_for_wan_in(lab::RENUMBERED_POOL, 60);
    ASSERT_FALSE(ip.empty());
    EXPECT_EQ(lab().setting("wanup"), "1");
    traffic_follows(ip);
}

}  // namespace
