// The BSSID of an access point: the radio's address for its own access
// point, an address derived from it for each virtual one.
#include <cstring>
#include <string>

#include "boot/board_codes.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/mac.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "wireless/access_point.h"
#include "wireless/hostapd_sections.h"

namespace {

// Boards whose virtual access points count up in the last byte.
constexpr int COUNTING_BSSID_BOARDS[] = {1052929, 1057025};

// Tries the cloned address, the stored one, then the interface's own, and moves on whenever one
// cannot be read. Cloning applies to wlan0 only, so two radios never take the same cloned address.
std::optional<EtherAddr> radio_address(const char *radio) {
    EtherAddr mac{};
    const char *clone = nvram_safe_get("def_whwaddr");
    if (nvram_matchi("mac_clone_enable", 1) && *clone && strcmp(clone, "00:00:00:00:00:00") != 0 &&
        strcmp(radio, "wlan0") == 0 && parse_mac(clone, mac) == 0)
        return mac;
    if (parse_mac(nvram_nget("%s_hwaddr", radio), mac) == 0) return mac;
    if (wl_hwaddr(radio, mac) == 0) return mac;
    return std::nullopt;
}

std::string upper_text(const EtherAddr &m) {
    return vl_sprintf("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace

// A virtual access point keeps a valid address it already has; otherwise one is derived from the
// radio. The result is stored, so a derived address is found as a set one next time and stays the
// same even if the position changes.
std::string hostapd_bssid(const char *radio, const char *bss, int position) {
    EtherAddr mac{};
    const bool own_ap = strcmp(radio, bss) == 0;
    const char *set = nvram_nget("%s_hwaddr", bss);
    if (!own_ap && *set && parse_mac(set, mac) != 0) {
        vl_loginfo("hostapd", "%s_hwaddr is no MAC address, derived from the radio instead", bss);
        set = "";
    }
    if (own_ap || !*set) {
        std::optional<EtherAddr> base = radio_address(radio);
        if (!base) {
            vl_loginfo("hostapd", "no hardware address for %s, the driver's is used", bss);
            return "";
        }
        mac = *base;
        if (!own_ap) {
            if (board_codes::is_one_of(COUNTING_BSSID_BOARDS, getRouterBrand())) {
                mac[0] |= 0x02;
                // Sets the locally administered bit and adds the position to the last byte without
                // a carry: FE at position 3 becomes 01.
                mac[5] = static_cast<unsigned char>(mac[5] + (position & 15));
            } else {
                // Positions 1, 2 and 3 flip 02, 06 and 0A in the first byte, so a base of 00 gives
                // 02, 06 and 0A. The value is always even, which leaves the multicast bit alone.
                mac[0] ^= static_cast<unsigned char>((position - 1) * 4 + 2);
            }
        }
    }
    const std::string text = upper_text(mac);
    nvram_nset(text.c_str(), "%s_hwaddr", bss);
    return text;
}
