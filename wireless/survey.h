// The site survey's pieces: the record the web interface reads from
// "/tmp/site_survey", the element decoders that fill it, and the two ways of
// scanning (nl80211 and the legacy driver's scan table).
//
// Everything decoded here came over the air from anyone nearby: every read
// is checked against the element and the frame, the texts are bounded, and a
// word that does not fit is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr const char *SITE_SURVEY_FILE = "/tmp/site_survey";
inline constexpr int SITE_SURVEY_NUM = 256;

// One result, 248 bytes in the router's native byte order.
struct site_survey_data {
    char SSID[33];          // NUL-terminated; empty for a hidden network
    char BSSID[18];         // "aa:bb:cc:dd:ee:ff"
    uint8_t pad0;
    uint16_t channel;       // low byte: channel number; high byte: width flags
    uint16_t frequency;     // MHz
    int16_t RSSI;           // dBm
    int16_t phy_noise;      // dBm
    uint16_t beacon_period;
    uint16_t capability;
    uint16_t extcap;        // SURVEY_FLAG_* (or 16 / 32 from vendor elements)
    char ENCINFO[128];      // blank-separated words, NUL-terminated
    uint8_t pad1[2];
    uint32_t rate_count;
    uint8_t dtim_period;
    uint8_t pad2[7];
    uint64_t active;        // channel active time
    uint64_t busy;          // channel busy time
    int16_t numsta;         // associated stations; -1 when not announced
    char radioname[22];     // access-point name from a vendor element
};
static_assert(sizeof(site_survey_data) == 248);
static_assert(offsetof(site_survey_data, channel) == 52);
static_assert(offsetof(site_survey_data, ENCINFO) == 66);
static_assert(offsetof(site_survey_data, rate_count) == 196);
static_assert(offsetof(site_survey_data, active) == 208);
static_assert(offsetof(site_survey_data, numsta) == 224);
static_assert(offsetof(site_survey_data, radioname) == 226);

// Feature flags of extcap.
inline constexpr uint16_t SURVEY_FLAG_MESH = 0x01;
inline constexpr uint16_t SURVEY_FLAG_HT = 0x02;
inline constexpr uint16_t SURVEY_FLAG_VHT = 0x04;
inline constexpr uint16_t SURVEY_FLAG_HT_SECONDARY = 0x08;
inline constexpr uint16_t SURVEY_FLAG_HE = 0x40;

// Channel-word flags (high byte).
inline constexpr uint16_t SURVEY_CHAN_OPERATION = 0x1000;  // HT or VHT operation seen
inline constexpr uint16_t SURVEY_CHAN_80 = 0x1100;         // 80 MHz operation, or 160 capable
inline constexpr uint16_t SURVEY_CHAN_160_OPER = 0x0200;   // 160 or 80+80 MHz operation
inline constexpr uint16_t SURVEY_CHAN_160_8080 = 0x1200;   // 160 and 80+80 capable
inline constexpr uint16_t SURVEY_CHAN_40 = 0x2000;         // 40 MHz capable

// Adds word to rec's text, blank-separated, unless the text holds it already
// as whole words; a word that does not fit in the 127 characters is dropped.
// An empty word adds nothing.
void append_survey_word(site_survey_data &rec, const char *word);

// Decodes the information elements ies[0..len) into rec (walk ends at the
// first element that does not fit). print: name each element decoded on
// standard error.
void parse_ies(site_survey_data &rec, const unsigned char *ies, size_t len, bool print);

// The cipher and key-management words of an RSN element (is_rsn) or of the
// WPA vendor element's body; data starts at the 2-byte version.
void parse_rsn_element(site_survey_data &rec, const char *defcipher, size_t len, const unsigned char *data,
                       bool is_rsn);

// A fresh table of results: all zero, every station count -1.
std::vector<site_survey_data> new_survey_table();

// Scans over nl80211 through the request layer: the channel survey, then the
// scan results into table (at most its size; further results are ignored).
// Number of results filled, or -1 when nl80211 cannot be asked.
int survey_scan_nl80211(const char *ifname, std::vector<site_survey_data> &table);

// The legacy driver's scan table (buf, len) as results; number filled.
int survey_read_legacy_table(const unsigned char *buf, size_t len, std::vector<site_survey_data> &table);
