// The legacy driver's scan table: entries one after the other, each a 64-byte
// header, then the SSID bytes, then the information elements. All numbers in
// native byte order. Header:
//
//   0  u16 entry length (header, SSID and elements; a multiple of 4)
//   2  u16 frequency in MHz
//   4  u8  noise (unsigned; 0: not measured)   5  u8 signal above the noise
//   6  u16 beacon interval                      8  u16 capability
//  10  u8[6] BSSID                             16  u8 SSID length
//  17  u8  DTIM period                         18  u16 elements length
//  20  u32 rate                                24  u64 active time
//  32  u64 busy time                           40  reserved
//
// An entry whose lengths do not fit in itself, or that runs past the table,
// ends the table.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/wireless/channels.h"
#include "wireless/survey.h"

namespace {

constexpr size_t ENTRY_HEADER = 64;

template <typename T>
T field(const unsigned char *entry, size_t offset) {
    T v;
    memcpy(&v, entry + offset, sizeof v);
    return v;
}

struct LegacyMark {
    unsigned char oui[3];
    int type;  // -1: element 48
    const char *word;
};
const LegacyMark MARKS[] = {
    {{0, 0, 0}, -1, "WPA2 "},
    {{0x00, 0x50, 0xf2}, 1, "WPA "},
    {{0x00, 0x0f, 0xac}, 1, "WPA2 "},
    {{0x00, 0x50, 0xf2}, 2, "WME "},
    {{0x00, 0x03, 0x7f}, 1, "ATH "},
    {{0x00, 0x0c, 0x42}, 0, "MTIK "},
};

const char *legacy_mark(const unsigned char *ie) {
    for (const LegacyMark &m : MARKS) {
        if (m.type < 0 && ie[0] == 48) return m.word;
        if (m.type >= 0 && ie[0] == 221 && ie[1] >= 4 && !memcmp(ie + 2, m.oui, 3) && ie[5] == m.type)
            return m.word;
    }
    return nullptr;
}

// The words of the entry's elements, each once, the last blank removed.
void legacy_text(site_survey_data &rec, const unsigned char *ies, size_t len) {
    std::string text;
    while (len >= 2 && len - 2 >= ies[1]) {
        const char *word = legacy_mark(ies);
        if (word && text.find(word) == std::string::npos && text.size() + strlen(word) < sizeof rec.ENCINFO)
            text += word;
        len -= 2 + ies[1];
        ies += 2 + ies[1];
    }
    if (!text.empty()) text.pop_back();
    memcpy(rec.ENCINFO, text.c_str(), text.size() + 1);
}

void fill_legacy(site_survey_data &rec, const unsigned char *e, size_t ssid_len, size_t ie_len) {
    const size_t n = ssid_len < sizeof rec.SSID - 1 ? ssid_len : sizeof rec.SSID - 1;
    memcpy(rec.SSID, e + ENTRY_HEADER, n);
    rec.SSID[n] = '\0';
    const unsigned char *mac = e + 10;
    snprintf(rec.BSSID, sizeof rec.BSSID, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
             mac[5]);
    rec.frequency = field<uint16_t>(e, 2);
    rec.channel = static_cast<uint16_t>(ieee80211_mhz2ieee(rec.frequency) & 0xff);
    rec.phy_noise = static_cast<int16_t>(e[4] ? e[4] - 256 : -95);
    rec.RSSI = static_cast<int16_t>(rec.phy_noise + e[5]);
    rec.beacon_period = field<uint16_t>(e, 6);
    rec.capability = field<uint16_t>(e, 8);
    rec.dtim_period = e[17];
    rec.rate_count = field<uint32_t>(e, 20);
    rec.active = field<uint64_t>(e, 24);
    rec.busy = field<uint64_t>(e, 32);
    legacy_text(rec, e + ENTRY_HEADER + ssid_len, ie_len);
}

}  // namespace

int survey_read_legacy_table(const unsigned char *buf, size_t len, std::vector<site_survey_data> &table) {
    size_t count = 0;
    while (len >= ENTRY_HEADER && count < table.size()) {
        const size_t entry_len = field<uint16_t>(buf, 0);
        const size_t ssid_len = buf[16];
        const size_t ie_len = field<uint16_t>(buf, 18);
        if (entry_len < ENTRY_HEADER || entry_len > len || ENTRY_HEADER + ssid_len + ie_len > entry_len) break;
        fill_legacy(table[count++], buf, ssid_len, ie_len);
        buf += entry_len;
        len -= entry_len;
    }
    return static_cast<int>(count);
}
