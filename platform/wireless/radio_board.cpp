// The radios as the board description tells them, for a system whose kernel
// has no wireless PHYs (README.md: one key per property).
#include <cstdlib>
#include <string>

#include "platform/board/board.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radio_info.h"

namespace wireless_internal {

namespace {

// Radio n's key "radio<n>_<name>".
std::string key_of(int n, const char *name) { return board_get(vl_sprintf("radio%d_%s", n, name).c_str()); }

// Any text but exactly "1", such as "yes" or "01", reads as false.
bool flag(int n, const char *name) { return key_of(n, name) == "1"; }

// A decimal or "0x" hexadecimal number; nullopt when absent or no number.
std::optional<unsigned long> number(int n, const char *name) {
    const std::string text = key_of(n, name);
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    // Base 0 also takes a leading 0 as octal: "0x1f" gives 31, "010" gives 8.
    const unsigned long value = strtoul(text.c_str(), &end, 0);
    // Text left over rejects the whole value: "12ab" stops at the "a" and gives nullopt, not 12.
    if (*end != '\0') return std::nullopt;
    return value;
}

// The fallback is built from the radio's band flags, so these must be set before the call. Listed
// frequencies keep the board's order, which has to be ascending as RadioInfo expects.
std::vector<RadioChannel> channels_of(int n, const RadioInfo &radio) {
    const std::string listed = key_of(n, "channels");
    if (listed.empty()) return standard_channels(radio.band_2ghz, radio.band_5ghz);
    std::vector<RadioChannel> list;
    for (const std::string &word : foreach_words(listed, " \t")) {
        const int freq = atoi(word.c_str());
        // atoi gives 0 for a word that is no number, and such a word is dropped.
        if (freq > 0) list.push_back({.freq = freq});
    }
    return list;
}

// "FREQ:NOISE:ACTIVE:BUSY" entries; the first one is the channel in use.
std::vector<SurveyEntry> survey_of(int n) {
    std::vector<SurveyEntry> list;
    for (const std::string &entry : foreach_words(key_of(n, "survey"), " \t")) {
        std::vector<std::string> f = foreach_words(entry, ":");
        if (f.size() != 4) continue;
        // The list is still empty only while the first accepted entry is built, so a malformed
        // entry ahead of it does not take the in_use mark. "2412:-95:1000:250" gives 2412 MHz, -95
        // dBm, 1000 ms active and 250 ms busy.
        list.push_back({.freq = atoi(f[0].c_str()),
                        .noise = atoi(f[1].c_str()),
                        .active = strtoull(f[2].c_str(), nullptr, 10),
                        .busy = strtoull(f[3].c_str(), nullptr, 10),
                        .in_use = list.empty()});
    }
    return list;
}

// "MAC@SIGNAL" entries.
std::vector<Peer> peers_of(int n) {
    std::vector<Peer> list;
    for (const std::string &entry : foreach_words(key_of(n, "stations"), " \t")) {
        const size_t at = entry.find('@');
        // Without an "@" the position is npos and substr takes the whole entry, so a bare MAC is
        // still a peer, with signal 0.
        std::optional<EtherAddr> mac = ether_atoe(std::string_view(entry).substr(0, at));
        if (!mac) continue;
        list.push_back({*mac, at == std::string::npos ? 0 : atoi(entry.c_str() + at + 1)});
    }
    return list;
}

RadioInfo radio_from_board(int n) {
    RadioInfo r;
    // Without a usable "phy" key the PHY index is the radio's own number.
    r.phy = static_cast<int>(number(n, "phy").value_or(static_cast<unsigned long>(n)));
    r.driver = key_of(n, "driver");
    if (r.driver.empty()) r.driver = "ath9k";
    r.mac80211 = r.driver != "legacy";
    const std::string bands = key_of(n, "bands");
    // An empty bands value means a 2.4 GHz radio; 5 GHz has to be named. Both flags come before
    // channels_of(), which reads them.
    r.band_2ghz = bands.empty() || strhas(bands, "2g");
    r.band_5ghz = strhas(bands, "5g");
    r.channels = channels_of(n, r);
    // The key's presence turns HT on, not its value: "0" still gives ht with an empty capability
    // field. VHT below works alike.
    if (std::optional<unsigned long> ht = number(n, "ht_capa")) r.ht = true, r.ht_capa = static_cast<uint16_t>(*ht);
    if (std::optional<unsigned long> vht = number(n, "vht_capa"))
        r.vht = true, r.vht_capa = static_cast<uint32_t>(*vht);
    r.vht_2ghz = flag(n, "qam256");
    r.he = flag(n, "he");
    // The fields are antenna masks, so the default 1 means one antenna, the first.
    r.tx_antennas = static_cast<uint32_t>(number(n, "tx_antennas").value_or(1));
    r.rx_antennas = static_cast<uint32_t>(number(n, "rx_antennas").value_or(1));
    r.static_smps = flag(n, "static_smps");
    r.dynamic_smps = flag(n, "dynamic_smps");
    r.airtime_fairness = flag(n, "airtime_fairness");
    r.ap_uapsd = flag(n, "ap_uapsd");
    r.beacon_limit = flag(n, "beacon_limit");
    r.emp = flag(n, "emp");
    r.mac = ether_atoe(key_of(n, "mac"));
    r.survey = survey_of(n);
    r.peers = peers_of(n);
    return r;
}

}  // namespace

std::vector<RadioInfo> radios_from_board() {
    std::vector<RadioInfo> list;
    const int count = atoi(board_get("radios").c_str());
    // A count that is no number gives 0 and so an empty list; a larger one is cut to 16 radios.
    for (int n = 0; n < count && n < 16; ++n) list.push_back(radio_from_board(n));
    return list;
}

}  // namespace wireless_internal
