// The WPA lines of a BSS: versions, key, key management, ciphers, rekeying.
#include <cctype>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/utils/volatile_file.h"
#include "wireless/access_point.h"
#include "wireless/hostapd_sections.h"

namespace {

enum AkmKind { PERSONAL, ENTERPRISE, OPPORTUNISTIC };

// Key-management words, in the order their entries appear in
// "wpa_key_mgmt=". The WPA3-type words need management frame protection;
// a word that is not recorded sets no "<bss>_<word>" flag.
struct AkmWord {
    const char *word;
    const char *entry;
    unsigned wpa_bits;  // 1: WPA, 2: RSN (WPA2 and later)
    AkmKind kind;
    bool wpa3;
    bool recorded;
};

constexpr AkmWord AKM_WORDS[] = {
    {"psk", "WPA-PSK", 1, PERSONAL, false, true},
    {"psk2", "WPA-PSK", 2, PERSONAL, false, true},
    {"wpa", "WPA-EAP", 1, ENTERPRISE, false, true},
    {"wpa2", "WPA-EAP", 2, ENTERPRISE, false, true},
    {"psk3", "SAE", 2, PERSONAL, true, false},
    {"psk2-sha256", "WPA-PSK-SHA256", 2, PERSONAL, true, false},
    {"wpa3", "WPA-EAP-SHA256", 2, ENTERPRISE, true, false},
    {"wpa2-sha256", "WPA-EAP-SHA256", 2, ENTERPRISE, true, false},
    // hostapd here has no 802.1X entry with SHA-384 of its own (only the
    // Suite B one, which forces its ciphers): the SHA-256 form protects it.
    {"wpa2-sha384", "WPA-EAP-SHA256", 2, ENTERPRISE, true, false},
    {"wpa3-128", "WPA-EAP-SUITE-B", 2, ENTERPRISE, true, false},
    {"wpa3-192", "WPA-EAP-SUITE-B-192", 2, ENTERPRISE, true, false},
    {"owe", "OWE", 2, OPPORTUNISTIC, true, true},
};

// The CRYPTO setting's older single-word form.
struct CryptoWord {
    const char *crypto;
    const char *flags[2];  // cipher switches it stands for
    const char *pairwise;
};

constexpr CryptoWord CRYPTO_WORDS[] = {
    {"aes", {"ccmp", nullptr}, "CCMP"},
    {"ccmp-256", {"ccmp-256", nullptr}, "CCMP-256"},
    {"gcmp", {"gcmp", nullptr}, "GCMP"},
    {"gcmp-256", {"gcmp-256", nullptr}, "GCMP-256"},
    {"tkip", {"tkip", nullptr}, "TKIP"},
    {"tkip+aes", {"ccmp", "tkip"}, "TKIP CCMP"},
};

struct AkmSummary {
    unsigned wpa = 0;
    std::string key_mgmt;
    bool personal = false;
    bool enterprise = false;
    bool owe = false;
    int words = 0;
    int wpa3_words = 0;
};

AkmSummary summarise(const char *bss) {
    AkmSummary s;
    const std::string akm = nvram_nget("%s_akm", bss);
    for (const AkmWord &w : AKM_WORDS) {
        if (!strhas(akm, w.word)) continue;
        s.wpa |= w.wpa_bits;
        if (!strhas(s.key_mgmt, w.entry)) s.key_mgmt += std::string(w.entry) + " ";
        s.personal = s.personal || w.kind == PERSONAL;
        s.enterprise = s.enterprise || w.kind == ENTERPRISE;
        s.owe = s.owe || w.kind == OPPORTUNISTIC;
        ++s.words;
        if (w.wpa3) ++s.wpa3_words;
        if (w.recorded) nvram_nset("1", "%s_%s", bss, w.word);
    }
    return s;
}

bool hex_key(std::string_view k) {
    if (k.size() != 64) return false;
    for (char c : k)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The pre-shared key, or a passphrase of 8 to 63 characters. A key hostapd
// would refuse keeps the BSS locked instead (an empty key file: no station
// joins) so that the other BSSes of the radio still come up.
void key_line(ConfFile &f, const char *bss) {
    const std::string k = nvram_nget("%s_wpa_psk", bss);
    if (k.size() == 64 && hex_key(k)) {
        f.add("wpa_psk=" + k);
        return;
    }
    if (k.size() >= 8 && k.size() <= 63 && !has_line_break(k)) {
        f.add("wpa_passphrase=" + k);
        return;
    }
    vl_loginfo("hostapd", "%s_wpa_psk is no key hostapd accepts (8 to 63 characters or 64 hex digits), "
               "%s takes no station until it is set", bss, bss);
    const std::string locked = vl_sprintf("/tmp/%s_nokey", bss);
    write_volatile_file(locked.c_str(), "", 0600);
    f.add("wpa_psk_file=" + locked);
}

void cipher_lines(ConfFile &f, const char *bss, bool primary) {
    std::string pairwise;
    build_cipher_lists(bss, pairwise, nullptr, false);
    if (!pairwise.empty()) {
        f.add("wpa_pairwise=" + pairwise);
        return;
    }
    const std::string crypto = nvram_nget("%s_crypto", bss);
    for (const CryptoWord &c : CRYPTO_WORDS) {
        if (crypto != c.crypto) continue;
        for (const char *flag : c.flags)
            if (flag) nvram_nset("1", "%s_%s", bss, flag);
        if (crypto == "tkip" && primary) f.add("ieee80211n=0");
        f.add(std::string("wpa_pairwise=") + c.pairwise);
    }
}

}  // namespace

void write_wpa_section(ConfFile &f, const char *bss, int primary) {
    hostapd_security_led(bss);
    hostapd_bridge_line(f, bss);
    hostapd_logger_lines(f, bss);
    hostapd_number_line(f, "eapol_version", nvram_default_get(vl_sprintf("%s_eapol_version", bss).c_str(), "1"),
                        vl_sprintf("%s_eapol_version", bss).c_str());
    f.add("eapol_key_index_workaround=0");
    if (nvram_nmatch("1", "%s_disable_eapol_key_retries", bss)) f.add("wpa_disable_eapol_key_retries=1");
    const AkmSummary akm = summarise(bss);
    f.add(vl_sprintf("wpa=%u", akm.wpa));
    if (akm.personal) key_line(f, bss);
    f.add("wpa_key_mgmt=" + akm.key_mgmt);
    // WPA3-type entries need protected management frames: required when
    // every word is of that type, offered beside WPA2 (transition mode).
    if (akm.wpa3_words > 0) f.add(akm.wpa3_words == akm.words ? "ieee80211w=2" : "ieee80211w=1");
    if (akm.enterprise) hostapd_radius_lines(f, bss);
    cipher_lines(f, bss, primary != 0);
    if (akm.owe) f.add("okc=1");
    else f.add("okc=0").add("disable_pmksa_caching=1");
    hostapd_number_line(f, "wpa_group_rekey", nvram_nget("%s_wpa_gtk_rekey", bss),
                        vl_sprintf("%s_wpa_gtk_rekey", bss).c_str());
    f.add(vl_sprintf("wpa_strict_rekey=%d", nvram_default_geti(vl_sprintf("%s_wpa_strict_rekey", bss).c_str(), 0)));
}
