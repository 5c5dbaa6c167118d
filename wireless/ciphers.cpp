// Cipher words from a BSS's cipher switches, for hostapd and wpa_supplicant.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/strings.h"
#include "wireless/access_point.h"

namespace {

struct CipherRow {
    const char *setting;    // "<bss>_<setting>" is "1"
    const char *akm_word;   // or this word is in `<bss>_akm` (null: none)
    const char *pairwise;
    const char *group;      // group candidates
    const char *group_tkip; // ... when TKIP may be in the group list
};

constexpr CipherRow CIPHERS[] = {
    {"ccmp", nullptr, "CCMP", "CCMP", "CCMP TKIP"},
    {"tkip", nullptr, "TKIP", "TKIP", "TKIP"},
    {"ccmp-256", nullptr, "CCMP-256", "CCMP-256 GCMP-256 GCMP CCMP", "CCMP-256 GCMP-256 GCMP CCMP TKIP"},
    {"gcmp-256", "wpa3-192", "GCMP-256", "GCMP-256 GCMP CCMP", "GCMP-256 GCMP CCMP TKIP"},
    {"gcmp", "wpa3-128", "GCMP", "GCMP CCMP", "GCMP CCMP TKIP"},
};

}  // namespace

void build_cipher_lists(const char *bss, std::string &pairwise, std::string *group, bool no_tkip) {
    std::string candidates;
    for (const CipherRow &c : CIPHERS) {
        if (!nvram_nmatch("1", "%s_%s", bss, c.setting) && !(c.akm_word && nvhas(vl_sprintf("%s_akm", bss).c_str(), c.akm_word)))
            continue;
        strspcattach(pairwise, c.pairwise);
        strspcattach(candidates, no_tkip ? c.group : c.group_tkip);
    }
    if (!group) return;
    for (const std::string &word : foreach_words(candidates))
        if (!strhas(*group, word)) strspcattach(*group, word);
}
