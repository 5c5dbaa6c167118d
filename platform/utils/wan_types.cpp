/*
 * Finds connection types in one constant table, by name, by the current setting or by id. Each
 * lookup returns a reference into the table, valid for the whole run, so callers can read its
 * flags directly and need no null check. The links between flags are checked while compiling.
 */
#include "platform/utils/wan_types.h"

#include "platform/nvram/nvram.h"

namespace {

// clang-format off
constexpr WanType WAN_TYPES[] = {
//   id                          name          ppp    pppoe  tunnel   underlay dhcp_first       retry  dhcp   mobile modem  disabled
    {WanProto::STATIC,           "static",     false, false, nullptr, false,   nullptr,         false, false, false, false, false},
    {WanProto::DHCP,             "dhcp",       false, false, nullptr, false,   nullptr,         false, true,  false, false, false},
    {WanProto::DHCP_AUTH,        "dhcp_auth",  false, false, nullptr, false,   nullptr,         false, true,  false, false, false},
    {WanProto::HEARTBEAT,        "heartbeat",  false, false, nullptr, false,   nullptr,         false, false, false, false, false},
    {WanProto::PPPOE,            "pppoe",      true,  true,  nullptr, false,   nullptr,         true,  false, false, false, false},
    {WanProto::PPPOE_DUAL,       "pppoe_dual", true,  true,  nullptr, true,    "pptp_use_dhcp", true,  false, false, false, false},
    {WanProto::PPPOA,            "pppoa",      false, false, nullptr, false,   nullptr,         true,  false, false, false, false},
    {WanProto::PPTP,             "pptp",       true,  false, "pptp",  true,    "pptp_use_dhcp", false, false, false, false, false},
    {WanProto::L2TP,             "l2tp",       true,  false, "l2tp",  true,    "l2tp_use_dhcp", false, false, false, false, false},
    {WanProto::MOBILE_BROADBAND, "3g",         false, false, nullptr, false,   nullptr,         false, false, true,  true,  false},
    {WanProto::IPHONE,           "iphone",     false, false, nullptr, false,   nullptr,         false, false, true,  false, false},
    {WanProto::ANDROID,          "android",    false, false, nullptr, false,   nullptr,         false, false, true,  false, false},
    {WanProto::DISABLED,         "disabled",   false, false, nullptr, false,   nullptr,         false, false, false, false, true},
};
// clang-format on

// Unknown names fall back to the first row; the flags that follow from
// others agree with them.
constexpr bool table_is_consistent() {
    if (WAN_TYPES[0].id != WanProto::STATIC)
        return false;
    for (const WanType &t : WAN_TYPES) {
        // underlay and dhcp_first come as a pair, so a row with an underlay has a setting name to
        // read.
        if (t.underlay != (t.dhcp_first != nullptr))
            return false;
        if (t.tunnel && !(t.ppp_carried && t.underlay))
            return false;
        // ppp_carried holds exactly for PPPoE and tunnel rows. "3g" keeps it false, since its
        // modem may run without PPP, depending on a setting this table does not hold. A modem must
        // be mobile, but not the reverse: "iphone" is mobile only.
        if ((t.pppoe || t.tunnel) != t.ppp_carried || (t.modem && !t.mobile))
            return false;
    }
    return true;
}
// A row that breaks a rule stops the build, so no check is needed at run time.
static_assert(table_is_consistent());

}  // namespace

// The match is exact and case-sensitive: "PPPoE" finds no row and gives "static".
const WanType &find_wan_type(std::string_view name) {
    for (const WanType &t : WAN_TYPES)
        if (name == t.name)
            return t;
    return WAN_TYPES[0];
}

// The setting is read on each call, so two calls can differ if it changes between them.
const WanType &wan_type() { return find_wan_type(nvram_safe_get("wan_proto")); }

const WanType &wan_type_of(WanProto id) {
    for (const WanType &t : WAN_TYPES)
        if (t.id == id)
            return t;
    return WAN_TYPES[0];
}

std::string tunnel_key(const WanType &t, std::string_view field) {
    // Building a string from a null prefix is undefined, so this test comes first. For the "pptp"
    // row and "get_ip" the key is "pptp_get_ip".
    if (!t.tunnel)
        return {};
    std::string key = t.tunnel;
    key += '_';
    key += field;
    return key;
}
