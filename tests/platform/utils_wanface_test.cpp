// WAN face and address from the WAN state settings, over a private store.
#include "platform/utils/wanface.h"

#include <gtest/gtest.h>

#include "platform/nvram/nvram.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::TempDir;

namespace {

// The first pair has to be wan_proto, because a failed comparison prints the value of that pair to
// name the case.
struct WanCase {
    std::vector<std::pair<const char *, const char *>> settings;
    const char *face;
    const char *ipaddr;
};

TEST(Wanface, FaceAndAddressFollowTheSettings) {
    const WanCase cases[] = {
        {{{"wan_proto", "dhcp"}, {"wan_ifname", "eth1"}, {"wan_ipaddr", "198.51.100.7"}}, "eth1", "198.51.100.7"},
        // `wan_iface` of an earlier port or PPP link never wins over the current port.
        {{{"wan_proto", "dhcp"}, {"wan_ifname", "eth1"}, {"wan_iface", "ixp1"}}, "eth1", "0.0.0.0"},
        {{{"wan_proto", "static"}, {"wan_ifname", "eth1"}, {"wan_iface", "ppp0"}}, "eth1", "0.0.0.0"},
        {{{"wan_proto", "pppoe"}, {"wan_ifname", "eth1"}}, "ppp0", "0.0.0.0"},
        {{{"wan_proto", "l2tp"}, {"wan_ifname", "eth1"}, {"pppd_pppifname", "ppp3"}}, "ppp3", "0.0.0.0"},
        {{{"wan_proto", "3g"}, {"pppd_pppifname", "ppp1"}, {"wan_iface", "ppp1"}}, "ppp1", "0.0.0.0"},
        {{{"wan_proto", "3g"}, {"3gdata", "mbim"}, {"pppd_pppifname", "ppp1"}}, "wwan0", "0.0.0.0"},
        {{{"wan_proto", "iphone"}, {"wan_ifname", "eth1"}, {"pppd_pppifname", "ppp1"}}, "eth1", "0.0.0.0"},
        {{{"wan_proto", "pppoa"}, {"wan_ifname", "eth1"}, {"pppd_pppifname", "ppp1"}}, "eth1", "0.0.0.0"},
        // A tunnel has no WAN address while it is down ("/tmp/ppp/link" is missing here).
        {{{"wan_proto", "pptp"}, {"wan_ipaddr", "203.0.113.9"}, {"pptp_get_ip", "10.0.0.2"}}, "ppp0", "0.0.0.0"},
        {{{"wan_proto", "disabled"}, {"wan_ifname", "eth1"}, {"wan_ipaddr", "198.51.100.7"}}, "eth1", "0.0.0.0"},
        {{{"wan_proto", "static"}, {"wan_ifname", "vlan2"}, {"wan_ipaddr", "192.0.2.2"}}, "vlan2", "192.0.2.2"},
    };
    for (const WanCase &c : cases) {
        // Each case gets its own folder and child process, because a setting left by an earlier
        // row, such as pppd_pppifname, would change the face of a later one.
        TempDir tmp;
        auto r = run_in_child([&] {
            setenv("NVRAM_RUNDIR", (tmp / "run").c_str(), 1);
            setenv("NVRAM_FLASHDIR", (tmp / "flash").c_str(), 1);
            for (auto [key, value] : c.settings)
                if (nvram_set(key, value) != 0)
                    return std::string("nvram_set failed: ") + nvram_last_error();
            // Both answers travel back as one text, since the child can only hand over its report;
            // a failed nvram_set takes the same way and shows up in the comparison.
            return safe_get_wan_face() + " " + get_wan_ipaddr();
        });
        EXPECT_EQ(r.report, std::string(c.face) + " " + c.ipaddr) << c.settings.front().second;
    }
}

}  // namespace
