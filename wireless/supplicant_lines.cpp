// Lines shared by the station, mesh and ad-hoc blocks of the wpa_supplicant
// files: network name, fixed access point, ciphers, keys.
#include "wireless/supplicant_lines.h"

#include <cctype>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/volatile_file.h"
#include "platform/utils/wpa_psk.h"
#include "platform/wireless/radios.h"
#include "wireless/access_point.h"

namespace {

constexpr const char *FACILITY = "wpa_supplicant";
// The 802.11 limit, counted in bytes and not in characters.
constexpr size_t SSID_MAX = 32;
constexpr size_t BSSID_READ = 31;  // the setting is read this far, blanks dropped after
constexpr const char *EAP_WORDS[] = {"leap", "peap", "tls", "ttls"};

// The single-word form of `<if>_crypto`: the cipher switches it stands for
// and its lines.
struct CryptoWord {
    // Compared with the whole setting. Each flag names a switch `<if>_<flag>` that
    // supplicant_cipher_lines sets to 1; a null entry is an unused slot.
    const char *crypto;
    const char *flags[2];
    const char *pairwise;
    const char *group;
    const char *mesh_group;
};

// For "aes" a station still accepts TKIP as group cipher, because an access point in mixed
// WPA/WPA2 mode sends its broadcasts with it. A mesh point has no such neighbour to suit and stays
// with CCMP.
constexpr CryptoWord CRYPTO_WORDS[] = {
    {"aes", {"ccmp", nullptr}, "CCMP", "CCMP TKIP", "CCMP"},
    {"tkip", {"tkip", nullptr}, "TKIP", "TKIP", "TKIP"},
    {"ccmp-256", {"ccmp-256", nullptr}, "CCMP-256", "CCMP-256", "CCMP-256"},
    {"gcmp", {"gcmp", nullptr}, "GCMP", "GCMP", "GCMP"},
    {"gcmp-256", {"gcmp-256", nullptr}, "GCMP-256", "GCMP-256", "GCMP-256"},
    {"tkip+aes", {"ccmp", "tkip"}, "CCMP TKIP", "CCMP TKIP", "CCMP TKIP"},
};

// True for an empty text, so callers check the length as well. The cast is needed because isxdigit
// is undefined for negative char values.
bool all_hex(std::string_view v) {
    for (char c : v)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Text wpa_supplicant takes inside double quotes as it stands.
bool plain_text(std::string_view v) {
    // Leaves the printable ASCII characters from space to tilde, less the double quote, which
    // would end the value early. Any UTF-8 letter outside ASCII fails.
    for (unsigned char c : v)
        if (c < 0x20 || c >= 0x7f || c == '"') return false;
    return true;
}

// What wpa_supplicant takes as a WEP key: 10, 26 or 32 hex digits, or 5, 13
// or 16 characters in double quotes.
bool valid_wep_key(std::string_view k) {
    // The length test stops a lone quote from passing as both the opening and the closing one. The
    // quotes are not counted: a quoted key of 7 characters has n = 5 and is accepted.
    if (k.size() >= 2 && k.front() == '"' && k.back() == '"') {
        const size_t n = k.size() - 2;
        return (n == 5 || n == 13 || n == 16) && plain_text(k.substr(1, n));
    }
    return (k.size() == 10 || k.size() == 26 || k.size() == 32) && all_hex(k);
}

}  // namespace

// The order decides mixed lists: psk or psk2 wins over any EAP word. "disabled" and "wep" must be
// the entire setting, so "wep" beside psk2 is PERSONAL, and beside a word not tested here it is
// NONE. An unset list counts as "disabled" and gives an open network.
StationKind supplicant_kind(const char *ifname) {
    const std::string akm = nvram_default_get(vl_sprintf("%s_akm", ifname).c_str(), "disabled");
    if (strhas(akm, "psk") || strhas(akm, "psk2")) return STATION_PERSONAL;
    for (const char *w : EAP_WORDS)
        if (strhas(akm, w)) return STATION_ENTERPRISE;
    if (akm == "disabled") return STATION_OPEN;
    if (akm == "wep") return STATION_WEP;
    return STATION_NONE;
}

// The user's extra text is added last, after the closing brace of the final network block, so it
// is read as global lines or further blocks. Mode 0600 matters because the file holds keys and
// passwords.
std::string write_station_file(const char *ifname, ConfFile &f) {
    f.raw(supplicant_setting(ifname, "supplicantext"));
    const std::string path = vl_sprintf("/tmp/%s_wpa_supplicant.conf", ifname);
    write_volatile_file(path.c_str(), f.text, 0600);
    return path;
}

void supplicant_wpa_header(ConfFile &f, const char *ifname) {
    f.add("ctrl_interface=/var/run/wpa_supplicant").add("ap_scan=1").add("fast_reauth=1");
    supplicant_eapol_line(f, ifname);
}

std::string supplicant_setting(const char *ifname, const char *name) { return nvram_nget("%s_%s", ifname, name); }

bool supplicant_akm_has(const char *ifname, const char *word) {
    return nvhas(vl_sprintf("%s_akm", ifname).c_str(), word);
}

// An unset version gives 1. A value outside the three drops only this line; the rest of the file
// is still written.
void supplicant_eapol_line(ConfFile &f, const char *ifname) {
    const std::string key = vl_sprintf("%s_eapol_version", ifname);
    const std::string v = nvram_default_get(key.c_str(), "1");
    if (v == "1" || v == "2" || v == "3") f.add("eapol_version=" + v);
    else vl_loginfo(FACILITY, "%s is no EAPOL version (1 to 3), left out", key.c_str());
}

// Short guard interval is on unless switched off: only a setting of 0 on a mac80211 interface
// writes the line, and an unset one reads as 1.
void supplicant_sgi_line(ConfFile &f, const char *ifname) {
    const std::string key = vl_sprintf("%s_shortgi", ifname);
    if (is_mac80211(ifname) && nvram_default_geti(key.c_str(), 1) == 0) f.add("\tdisable_sgi=1");
}

// Returns the name as written, after any cut, because the raw WPA key depends on it. A non-null
// ssid replaces the setting, even when it is empty.
std::string supplicant_ssid_line(ConfFile &f, const char *ifname, const char *ssid) {
    std::string name = ssid ? ssid : supplicant_setting(ifname, "ssid");
    if (name.size() > SSID_MAX) {
        vl_loginfo(FACILITY, "the network name of %s is longer than %zu bytes, cut there", ifname, SSID_MAX);
        name.resize(SSID_MAX);
    }
    f.line("\tssid", name, "ssid");
    return name;
}

void supplicant_bssid_line(ConfFile &f, const char *ifname) {
    std::string bssid;
    for (char c : supplicant_setting(ifname, "bssid").substr(0, BSSID_READ))
        if (c != ' ') bssid += c;
    // Six hex pairs and five colons make 17 characters. Any other length, an empty setting
    // included, and the all-zero address leave the station free to join any access point, without
    // a log entry.
    if (bssid.size() != 17 || bssid == "00:00:00:00:00:00") return;
    if (valid_mac(bssid)) f.add("\tbssid=" + bssid);
    else vl_loginfo(FACILITY, "%s_bssid is no hardware address, left out", ifname);
}

// The lists from build_cipher_lists come first; the single word in `<if>_crypto` counts only when
// they give no pairwise cipher. If that word is not in the table either, no cipher lines are
// written and wpa_supplicant's defaults apply.
void supplicant_cipher_lines(ConfFile &f, const char *ifname, bool mesh) {
    std::string pairwise, group;
    build_cipher_lists(ifname, pairwise, &group, mesh);
    if (mesh) f.add("\tnoscan=1");
    if (!pairwise.empty()) {
        f.add("\tpairwise=" + pairwise).add("\tgroup=" + group);
        return;
    }
    const std::string crypto = supplicant_setting(ifname, "crypto");
    for (const CryptoWord &c : CRYPTO_WORDS) {
        if (crypto != c.crypto) continue;
        // Stores the word in its switch form too: "tkip+aes" sets both `<if>_ccmp` and `<if>_tkip`
        // to 1.
        for (const char *flag : c.flags)
            if (flag) nvram_nset("1", "%s_%s", ifname, flag);
        f.add(std::string("\tpairwise=") + c.pairwise).add(std::string("\tgroup=") + (mesh ? c.mesh_group : c.group));
    }
}

// RSN is the protocol name of WPA2. personal_file runs only when the list has psk or psk2, so from
// there one of the three lines is always written.
void supplicant_proto_line(ConfFile &f, const char *ifname) {
    const bool wpa = supplicant_akm_has(ifname, "psk"), rsn = supplicant_akm_has(ifname, "psk2");
    if (wpa && rsn) f.add("\tproto=WPA RSN");
    else if (rsn) f.add("\tproto=RSN");
    else if (wpa) f.add("\tproto=WPA");
}

// A 64-character key is the raw key in hex; anything else a passphrase of
// 8 to 63 bytes, written as text where it is plain text, else as the raw key
// derived from it (for a mesh point, whose SAE needs the password itself, as
// the password's bytes in hex).
void supplicant_psk_line(ConfFile &f, const char *ifname, std::string_view ssid, bool sae) {
    const std::string k = supplicant_setting(ifname, "wpa_psk");
    // Tested first, since 64 characters are one too many for a passphrase. The value goes in
    // without quotes, which is how wpa_supplicant tells a raw key from a passphrase.
    if (k.size() == 64 && all_hex(k)) {
        f.add("\tpsk=" + k);
    } else if (k.size() == 64 || k.size() < 8 || k.size() > 63) {
        // The block is then written without a key line; the setting's name is logged, but not its
        // value.
        vl_loginfo(FACILITY, "%s_wpa_psk is no key wpa_supplicant accepts (8 to 63 characters or 64 hex digits), "
                   "left out", ifname);
    } else if (plain_text(k)) {
        f.add("\tpsk=\"" + k + "\"");
    } else if (sae) {
        f.line("\tsae_password", k, "wpa_psk");
    } else {
        // The key is computed from passphrase and network name together, so ssid must be the name
        // supplicant_ssid_line returned; with another one the access point would refuse the
        // station.
        f.add("\tpsk=" + wpa_psk_hex(k, ssid));
    }
}

void supplicant_wep_lines(ConfFile &f, const char *ifname) {
    // Any value but exactly "shared" means open authentication, an unset one included.
    f.add(supplicant_setting(ifname, "authmode") == "shared" ? "auth_alg=SHARED" : "auth_alg=OPEN");
    for (int i = 1; i <= 4; ++i) {
        const std::string k = nvram_nget("%s_key%d", ifname, i);
        if (k.empty()) continue;
        // Settings count keys from 1, wpa_supplicant from 0: `<if>_key2` becomes wep_key1. A
        // skipped key leaves its number unused, so the later ones do not move up.
        if (valid_wep_key(k)) f.add(vl_sprintf("wep_key%d=", i - 1) + k);
        else vl_loginfo(FACILITY, "%s_key%d is no WEP key wpa_supplicant accepts, left out", ifname, i);
    }
    // `<if>_key`, without a digit, is the number of the key to send with, shifted in the same way:
    // 3 gives wep_tx_keyidx=2. An unset or out-of-range value falls back to 1, written as index 0.
    int index = nvram_ngeti("%s_key", ifname);
    if (index < 1 || index > 4) {
        vl_loginfo(FACILITY, "%s_key names no key of 1 to 4, the first key is sent", ifname);
        index = 1;
    }
    f.add(vl_sprintf("wep_tx_keyidx=%d", index - 1));
}
