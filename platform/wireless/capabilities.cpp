/*
 * Turns a radio's HT and VHT capability fields into the bracketed words of the access point
 * configuration. Both functions look up the radio and walk through its field: a single bit adds a
 * fixed word, and a field of several bits picks its word from a table. Some words also need the
 * caller's switch, while the others follow the hardware alone.
 */
#include "platform/wireless/capabilities.h"

#include <cstdint>

#include "platform/wireless/radio_info.h"

using wireless_internal::RadioInfo;
using wireless_internal::radio_of;

namespace {

// HT capability information bits.
constexpr uint16_t HT_LDPC = 1u << 0;
constexpr uint16_t HT_GREENFIELD = 1u << 4;
constexpr uint16_t HT_SGI20 = 1u << 5;
constexpr uint16_t HT_SGI40 = 1u << 6;
constexpr uint16_t HT_TX_STBC = 1u << 7;
constexpr int HT_RX_STBC_SHIFT = 8;
constexpr uint16_t HT_DELAYED_BA = 1u << 10;
constexpr uint16_t HT_AMSDU_7935 = 1u << 11;
constexpr uint16_t HT_DSSS_CCK40 = 1u << 12;
constexpr uint16_t HT_40_INTOLERANT = 1u << 14;
constexpr uint16_t HT_LSIG_TXOP = 1u << 15;

// VHT capability information bits.
constexpr int VHT_MPDU_SHIFT = 0;
constexpr int VHT_WIDTH_SHIFT = 2;
constexpr uint32_t VHT_RXLDPC = 1u << 4;
constexpr uint32_t VHT_SGI80 = 1u << 5;
constexpr uint32_t VHT_SGI160 = 1u << 6;
constexpr uint32_t VHT_TX_STBC = 1u << 7;
constexpr int VHT_RX_STBC_SHIFT = 8;
constexpr uint32_t VHT_SU_BEAMFORMER = 1u << 11;
constexpr uint32_t VHT_SU_BEAMFORMEE = 1u << 12;
constexpr int VHT_BF_STS_SHIFT = 13;
constexpr int VHT_SOUNDING_SHIFT = 16;
constexpr uint32_t VHT_MU_BEAMFORMER = 1u << 19;
constexpr uint32_t VHT_MU_BEAMFORMEE = 1u << 20;
constexpr uint32_t VHT_TXOP_PS = 1u << 21;
constexpr uint32_t VHT_HTC = 1u << 22;
constexpr int VHT_AMPDU_SHIFT = 23;
constexpr int VHT_LINK_ADAPT_SHIFT = 26;
constexpr uint32_t VHT_RX_ANTENNA_PATTERN = 1u << 28;
constexpr uint32_t VHT_TX_ANTENNA_PATTERN = 1u << 29;

// Each of these tables is indexed by its masked field and has an entry for every value the mask
// lets through, four for & 3 and eight for & 7, so no lookup runs past the end. An empty entry
// adds no word.
constexpr const char *HT_RX_STBC[] = {"", "[RX-STBC1]", "[RX-STBC12]", "[RX-STBC123]"};
constexpr const char *VHT_MPDU[] = {"", "[MAX-MPDU-7991]", "[MAX-MPDU-11454]", ""};
constexpr const char *VHT_RX_STBC[] = {"", "[RX-STBC-1]", "[RX-STBC-12]", "[RX-STBC-123]", "[RX-STBC-1234]", "", "", ""};
// The field holds one less than the number in the word: 3 gives [BF-ANTENNA-4]. The sounding table
// counts the same way.
constexpr const char *VHT_BF_ANTENNA[] = {"", "[BF-ANTENNA-2]", "[BF-ANTENNA-3]", "[BF-ANTENNA-4]", "", "", "", ""};
constexpr const char *VHT_SOUNDING[] = {"", "[SOUNDING-DIMENSION-2]", "[SOUNDING-DIMENSION-3]",
                                        "[SOUNDING-DIMENSION-4]", "", "", "", ""};
constexpr const char *VHT_LINK_ADAPT[] = {"", "", "[VHT-LINK-ADAPT2]", "[VHT-LINK-ADAPT3]"};

void add_if(std::string &caps, bool on, const char *word) {
    if (on) caps += word;
}

}  // namespace

// With ht_capa 0x0120, bits 5 and 8 are set: shortgi lets bit 5 add [SHORT-GI-20], and the receive
// STBC field reads 1, which gives "[SHORT-GI-20][RX-STBC1]".
std::string mac80211_get_caps(const char *ifname, bool shortgi, bool greenfield, bool wide, bool ldpc) {
    const RadioInfo *r = radio_of(ifname);
    if (!r || !r->ht) return "";
    const uint16_t c = r->ht_capa;
    std::string caps;
    add_if(caps, ldpc && (c & HT_LDPC), "[LDPC]");
    add_if(caps, greenfield && (c & HT_GREENFIELD), "[GF]");
    add_if(caps, shortgi && (c & HT_SGI20), "[SHORT-GI-20]");
    add_if(caps, shortgi && wide && (c & HT_SGI40), "[SHORT-GI-40]");
    add_if(caps, c & HT_TX_STBC, "[TX-STBC]");
    caps += HT_RX_STBC[(c >> HT_RX_STBC_SHIFT) & 3];
    add_if(caps, c & HT_DELAYED_BA, "[DELAYED-BA]");
    add_if(caps, c & HT_AMSDU_7935, "[MAX-AMSDU-7935]");
    add_if(caps, wide && (c & HT_DSSS_CCK40), "[DSSS_CCK-40]");
    add_if(caps, c & HT_40_INTOLERANT, "[40-INTOLERANT]");
    add_if(caps, c & HT_LSIG_TXOP, "[LSIG-TXOP-PROT]");
    return caps;
}

std::string mac80211_get_vhtcaps(const char *ifname, bool shortgi, bool wide80, bool is160, bool is8080, bool subf,
                                 bool mubf) {
    const RadioInfo *r = radio_of(ifname);
    if (!r || !r->vht) return "";
    const uint32_t c = r->vht_capa;
    const uint32_t widths = (c >> VHT_WIDTH_SHIFT) & 3;  // 1: 160 MHz, 2: 160 and 80+80 MHz
    std::string caps;
    caps += VHT_MPDU[(c >> VHT_MPDU_SHIFT) & 3];
    // At most one of the two width words is written. A caller asking for 80+80 on a radio whose
    // field is 1 gets neither, because is8080 also rules out the plain 160 MHz word.
    add_if(caps, is8080 && widths == 2, "[VHT160-80PLUS80]");
    add_if(caps, is160 && !is8080 && widths >= 1, "[VHT160]");
    add_if(caps, c & VHT_RXLDPC, "[RXLDPC]");
    add_if(caps, shortgi && wide80 && (c & VHT_SGI80), "[SHORT-GI-80]");
    // The 160 MHz guard interval covers both forms of the wide channel, so either switch asks for
    // it.
    add_if(caps, shortgi && (is160 || is8080) && (c & VHT_SGI160), "[SHORT-GI-160]");
    add_if(caps, c & VHT_TX_STBC, "[TX-STBC-2BY1]");
    caps += VHT_RX_STBC[(c >> VHT_RX_STBC_SHIFT) & 7];
    add_if(caps, subf && (c & VHT_SU_BEAMFORMER), "[SU-BEAMFORMER]");
    add_if(caps, subf && (c & VHT_SU_BEAMFORMEE), "[SU-BEAMFORMEE]");
    // Both kinds of beamforming share these two values, so either switch brings them in, and with
    // both on they are still written once.
    if (subf || mubf) {
        caps += VHT_BF_ANTENNA[(c >> VHT_BF_STS_SHIFT) & 7];
        caps += VHT_SOUNDING[(c >> VHT_SOUNDING_SHIFT) & 7];
    }
    add_if(caps, mubf && (c & VHT_MU_BEAMFORMER), "[MU-BEAMFORMER]");
    add_if(caps, mubf && (c & VHT_MU_BEAMFORMEE), "[MU-BEAMFORMEE]");
    add_if(caps, c & VHT_TXOP_PS, "[VHT-TXOP-PS]");
    add_if(caps, c & VHT_HTC, "[HTC-VHT]");
    // The exponent is written into the word itself: a field of 7 gives [MAX-A-MPDU-LEN-EXP7], and
    // 0 adds nothing.
    if (const uint32_t exp = (c >> VHT_AMPDU_SHIFT) & 7) caps += "[MAX-A-MPDU-LEN-EXP" + std::to_string(exp) + "]";
    caps += VHT_LINK_ADAPT[(c >> VHT_LINK_ADAPT_SHIFT) & 3];
    add_if(caps, c & VHT_RX_ANTENNA_PATTERN, "[RX-ANTENNA-PATTERN]");
    add_if(caps, c & VHT_TX_ANTENNA_PATTERN, "[TX-ANTENNA-PATTERN]");
    return caps;
}
