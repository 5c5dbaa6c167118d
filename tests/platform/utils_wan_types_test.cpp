// Looking up connection types by their `wan_proto` word.
#include "platform/utils/wan_types.h"

#include <gtest/gtest.h>

#include "platform/nvram/nvram.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::TempDir;

namespace {

// The lookup has no "not found" answer: a prefix, another letter case or a trailing blank all land
// on STATIC. Callers can't tell an unknown word from a static connection by the id.
TEST(WanTypes, NamesMatchWholeWordsAndEverythingElseIsStatic) {
    struct Case {
        const char *name;
        WanProto id;
    } const cases[] = {
        {"pppoe", WanProto::PPPOE},   {"pppoe_dual", WanProto::PPPOE_DUAL}, {"3g", WanProto::MOBILE_BROADBAND},
        {"disabled", WanProto::DISABLED}, {"", WanProto::STATIC},          {"pppoe_", WanProto::STATIC},
        {"pppo", WanProto::STATIC},   {"PPPOE", WanProto::STATIC},          {"l2tp ", WanProto::STATIC},
        {"bogus", WanProto::STATIC},
    };
    for (const Case &c : cases) {
        const WanType &t = find_wan_type(c.name);
        EXPECT_EQ(t.id, c.id) << '"' << c.name << '"';
        // For the fallback the entry's name is its own, not the word asked for, so names are
        // compared just for real matches.
        if (c.id != WanProto::STATIC) {
            EXPECT_STREQ(t.name, c.name);
        }
    }
    // A name with a NUL inside is not the word before the NUL.
    EXPECT_EQ(find_wan_type(std::string_view("pptp\0x", 6)).id, WanProto::STATIC);
}

// A type without tunnel settings gives an empty key, and so does the static fallback; callers have
// to expect "" before using the result as a setting name.
TEST(WanTypes, TunnelSettingsCarryTheTypesPrefix) {
    EXPECT_EQ(tunnel_key(find_wan_type("pptp"), "server_ip"), "pptp_server_ip");
    EXPECT_EQ(tunnel_key(find_wan_type("l2tp"), "get_ip"), "l2tp_get_ip");
    EXPECT_EQ(tunnel_key(find_wan_type("pppoe_dual"), "server_ip"), "");
    EXPECT_EQ(tunnel_key(find_wan_type(""), "server_ip"), "");
}

TEST(WanTypes, CurrentTypeFollowsTheSetting) {
    TempDir tmp;
    // The environment and whatever the store keeps in memory stay in the child. The folders are
    // set before the first lookup, so that it already reads the private store.
    auto r = run_in_child([&] {
        setenv("NVRAM_RUNDIR", (tmp / "run").c_str(), 1);
        setenv("NVRAM_FLASHDIR", (tmp / "flash").c_str(), 1);
        // This has to come before the loop, since it needs a store in which wan_proto was never
        // set.
        std::string seen = wan_type().name;  // no setting at all
        for (const char *proto : {"l2tp", "heartbeat", "nonsense"}) {
            if (nvram_set("wan_proto", proto) != 0)
                return std::string("nvram_set failed: ") + nvram_last_error();
            // Each lookup must see the value just set, within one process. "nonsense" comes after
            // "heartbeat" to show that an unknown word goes back to static instead of keeping the
            // last type.
            seen += std::string(" ") + wan_type().name;
        }
        return seen;
    });
    EXPECT_EQ(r.report, "static l2tp heartbeat static");
}

}  // namespace
