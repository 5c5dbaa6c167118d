// HT and VHT capability texts for the access point daemon: the radio's
// capability fields as bracketed words ("[SHORT-GI-20][TX-STBC]..."), limited
// to what the caller switches on. "" for a name that is no radio's or a
// radio without the standard.
#pragma once

#include <string>

// HT (802.11n): LDPC, greenfield and the short guard intervals only when
// asked and the radio has them (the 40 MHz guard interval and DSSS/CCK-40
// only for wide channels). The caller adds the HT40 and SMPS words.
std::string mac80211_get_caps(const char *ifname, bool shortgi, bool greenfield, bool wide, bool ldpc);
// VHT (802.11ac): the 80 and 160 MHz guard intervals and widths as asked,
// single-user beamforming words with subf, multi-user ones with mubf.
std::string mac80211_get_vhtcaps(const char *ifname, bool shortgi, bool wide80, bool is160, bool is8080, bool subf,
                                 bool mubf);
