// Board family codes (the board description's `brand`, as getRouterBrand
// reports it) and board names that the boot and defaults code treats
// specially. Every other board takes the common path.
#pragma once

#include <cstddef>
#include <string_view>

namespace board_codes {

// Gateworks Avila / Cambria family: the Kendin KS8995M switch sits on SPI.
inline constexpr int GATEWORKS_AVILA = 11023;
// Families whose VLAN 2 hardware interface is "et0".
inline constexpr int VLAN2_ON_ET0[] = {18199, 23318};
// Families that always carry two radios, whatever the radio scan finds.
inline constexpr int TWO_RADIOS[] = {43797, 46106};

inline constexpr std::string_view AVILA_GW2355 = "Gateworks Avila GW2355";
inline constexpr std::string_view PRONGHORN_METRO = "ADI Engineering Pronghorn Metro";
// Boards with a CompactFlash slot.
inline constexpr std::string_view CF_CARD_BOARDS[] = {
    "Gateworks Avila GW2348-4", "Gateworks Cambria GW2358-4", "Gateworks Avila GW2355",
    "Gateworks Avila GW2345",
};

template <typename T, size_t N, typename V>
constexpr bool is_one_of(const T (&list)[N], const V &value) {
    for (const T &item : list)
        if (item == value) return true;
    return false;
}

}  // namespace board_codes
