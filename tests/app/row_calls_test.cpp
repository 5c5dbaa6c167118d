// The calls up the floors that core/README.md lists name rows of the service
// table that have the function called: a renamed or dropped row fails here,
// not silently at run time.
#include <gtest/gtest.h>

#include "core/dispatcher.h"

namespace {

TEST(RowCalls, ServiceTableAnswersEveryListedCall) {
    struct Call {
        const char *row;
        bool start, stop;
    } listed[] = {
        {"sfe", true, true},         // QoS, OpenVPN client kill switch -> fast path
        {"set_routes", true, false}, // QoS -> routes after shaping
        {"wan_boot", true, false},   // radio supervision -> WAN again
        {"ipv6", true, false},       // OLSR smart gateway -> IPv6
        {"pppmodules", true, false}, // PPTP and PPPoE servers -> PPP kernel modules
    };
    for (const Call &c : listed) {
        const ServiceEntry *row = find_service_row(service_table, service_table_size, c.row);
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_TRUE(!c.start || row->start) << c.row << " has no start";
        EXPECT_TRUE(!c.stop || row->stop) << c.row << " has no stop";
    }
}

}  // namespace
