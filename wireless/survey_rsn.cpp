// Cipher and key-management suites of the RSN element and of the WPA vendor
// element: the same layout after the 2-byte version (group cipher, pairwise
// list, key-management list, capabilities, PMKID list, group-management
// cipher). Counts come from the element itself: only suites that lie inside
// it are read, and a list that claims more than is there ends the decoding.
#include <cstring>

#include "wireless/survey.h"

namespace {

const unsigned char OUI_IEEE[3] = {0x00, 0x0f, 0xac};
const unsigned char OUI_MS[3] = {0x00, 0x50, 0xf2};

// Cipher names by type; under the Microsoft OUI only types 0-5 exist.
const char *const CIPHERS[] = {
    "Use group cipher suite", "WEP-40",       "TKIP",         "",
    "CCMP",                   "WEP-104",      "AES-128-CMAC", "NO-GROUP",
    "GCMP-128",               "GCMP-256",     "CCMP-256",     "AES-128-GMAC",
    "AES-256-GMAC",           "AES-256-CMAC",
};
constexpr unsigned MS_LAST_CIPHER = 5;

struct AkmName {
    unsigned type;
    const char *name;
};
// Types 1 and 2 are named by the element (WPA or RSN) and exist under both
// OUIs; the rest only under the IEEE OUI.
const AkmName AKMS[] = {
    {3, "FT/EAP"},          {4, "FT/PSK"},          {5, "EAP/SHA-256"},    {6, "PSK/SHA-256"},
    {7, "TDLS/TPK"},        {8, "SAE/PSK3"},        {9, "FT/SAE"},         {11, "EAP/SUITE-B"},
    {12, "EAP/SUITE-B-192"}, {14, "FILS/SHA256"},   {15, "FILS/SHA384"},   {16, "FT-FILS/SHA256"},
    {17, "FT-FILS/SHA384"}, {18, "OWE"},
};

const char *cipher_name(const unsigned char *suite) {
    const unsigned type = suite[3];
    if (!memcmp(suite, OUI_IEEE, 3) && type < std::size(CIPHERS)) return CIPHERS[type];
    if (!memcmp(suite, OUI_MS, 3) && type <= MS_LAST_CIPHER) return CIPHERS[type];
    return "";
}

const char *akm_name(const unsigned char *suite, bool is_rsn) {
    const unsigned type = suite[3];
    const bool ieee = !memcmp(suite, OUI_IEEE, 3);
    if (!ieee && memcmp(suite, OUI_MS, 3)) return "";
    if (type == 1) return is_rsn ? "EAP/WPA2" : "EAP/WPA";
    if (type == 2) return is_rsn ? "PSK2" : "PSK";
    if (!ieee) return "";
    for (const AkmName &a : AKMS)
        if (a.type == type) return a.name;
    return "";
}

// Reads a suite list (2-byte little-endian count, 4-byte suites) at data;
// false when the count claims more suites than the element holds.
template <typename Name>
bool read_suites(site_survey_data &rec, const unsigned char *&data, size_t &len, Name name) {
    const size_t count = data[0] | (data[1] << 8);
    data += 2, len -= 2;
    const bool whole = count <= len / 4;
    const size_t present = whole ? count : len / 4;
    for (size_t i = 0; i < present; i++) append_survey_word(rec, name(data + 4 * i));
    data += 4 * present, len -= 4 * present;
    return whole;
}

}  // namespace

void parse_rsn_element(site_survey_data &rec, const char *defcipher, size_t len, const unsigned char *data,
                       bool is_rsn) {
    if (len < 6) {
        append_survey_word(rec, defcipher);
        return;
    }
    data += 2, len -= 2;  // version
    append_survey_word(rec, cipher_name(data));
    data += 4, len -= 4;
    if (len < 2) return;
    if (!read_suites(rec, data, len, cipher_name)) return;
    if (len < 2) {
        append_survey_word(rec, "IEEE 802.1X");
        return;
    }
    if (!read_suites(rec, data, len, [is_rsn](const unsigned char *s) { return akm_name(s, is_rsn); })) return;
    if (len < 2) return;
    data += 2, len -= 2;  // capabilities
    if (len < 2) return;
    const size_t pmkids = data[0] | (data[1] << 8);
    data += 2, len -= 2;
    if (pmkids > len / 16) return;
    data += 16 * pmkids, len -= 16 * pmkids;
    if (len >= 4) append_survey_word(rec, cipher_name(data));
}
