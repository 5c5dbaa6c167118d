// The radio section of the hostapd file: driver, queues, country, standards,
// HT/VHT/HE capabilities, band and rates, channel, beacon interval.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/strings.h"
#include "platform/wireless/capabilities.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/radios.h"
#include "platform/wireless/regulatory.h"
#include "wireless/hostapd_sections.h"

namespace {

// wmm_ac_be_txop_limit and tx_queue_data2_burst are absent here because standards_off writes them
// with values that depend on the net mode.
constexpr const char *QUEUE_LINES[] = {
    "wmm_ac_bk_cwmin=4",     "wmm_ac_bk_cwmax=10",     "wmm_ac_bk_aifs=7",       "wmm_ac_bk_txop_limit=0",
    "wmm_ac_bk_acm=0",       "wmm_ac_be_aifs=3",       "wmm_ac_be_cwmin=4",      "wmm_ac_be_cwmax=10",
    "wmm_ac_be_acm=0",       "wmm_ac_vi_aifs=2",       "wmm_ac_vi_cwmin=3",      "wmm_ac_vi_cwmax=4",
    "wmm_ac_vi_txop_limit=94", "wmm_ac_vi_acm=0",      "wmm_ac_vo_aifs=2",       "wmm_ac_vo_cwmin=2",
    "wmm_ac_vo_cwmax=3",     "wmm_ac_vo_txop_limit=47", "wmm_ac_vo_acm=0",       "tx_queue_data3_aifs=7",
    "tx_queue_data3_cwmin=15", "tx_queue_data3_cwmax=1023", "tx_queue_data3_burst=0", "tx_queue_data2_aifs=3",
    "tx_queue_data2_cwmin=15", "tx_queue_data2_cwmax=63", "tx_queue_data1_aifs=1", "tx_queue_data1_cwmin=7",
    "tx_queue_data1_cwmax=15", "tx_queue_data1_burst=3.0", "tx_queue_data0_aifs=1", "tx_queue_data0_cwmin=3",
    "tx_queue_data0_cwmax=7", "tx_queue_data0_burst=1.5",
};

// These lines are the same for both bands; hostapd_he_lines adds those that follow the radio's own
// settings.
constexpr const char *HE_FIXED_LINES[] = {
    "he_default_pe_duration=4",           "he_rts_threshold=1023",
    "he_mu_edca_qos_info_param_count=0",  "he_mu_edca_qos_info_q_ack=0",
    "he_mu_edca_qos_info_queue_request=0", "he_mu_edca_qos_info_txop_request=0",
    "he_mu_edca_ac_be_aifsn=8",           "he_mu_edca_ac_be_aci=0",
    "he_mu_edca_ac_be_ecwmin=9",          "he_mu_edca_ac_be_ecwmax=10",
    "he_mu_edca_ac_be_timer=255",         "he_mu_edca_ac_bk_aifsn=15",
    "he_mu_edca_ac_bk_aci=1",             "he_mu_edca_ac_bk_ecwmin=9",
    "he_mu_edca_ac_bk_ecwmax=10",         "he_mu_edca_ac_bk_timer=255",
    "he_mu_edca_ac_vi_ecwmin=5",          "he_mu_edca_ac_vi_ecwmax=7",
    "he_mu_edca_ac_vi_aifsn=5",           "he_mu_edca_ac_vi_aci=2",
    "he_mu_edca_ac_vi_timer=255",         "he_mu_edca_ac_vo_aifsn=5",
    "he_mu_edca_ac_vo_aci=3",             "he_mu_edca_ac_vo_ecwmin=5",
    "he_mu_edca_ac_vo_ecwmax=7",          "he_mu_edca_ac_vo_timer=255",
};

// Net modes whose access point speaks 802.11n.
constexpr std::string_view HT_MODES[] = {
    "ng-only", "na-only", "n2-only", "n5-only", "ac-only", "ax-only", "axg-only", "acn-mixed", "xacn-mixed", "mixed"};

std::string setting(const char *radio, const char *name) { return nvram_nget("%s_%s", radio, name); }

// The setting of wlan0 is read whichever radio is being written, so the radios share one country.
// DE stands in when the name has no ISO code.
std::string country_code() {
    const char *code = getIsoName(nvram_default_get("wlan0_regdomain", "UNITED_STATES"));
    return code ? code : "DE";
}

// Besides the best-effort burst values, this writes an explicit 0 for a standard the radio has but
// the mode excludes. On a radio with both ac and ax, axg-only gets ieee80211ac=0 and no
// ieee80211ax=0, while ng-only gets both.
void standards_off(ConfFile &f, const char *radio, const std::string &m) {
    if (hostapd_one_of(m, {"ac-only", "mixed", "acn-mixed", "ax-only", "axg-only", "xacn-mixed"}))
        f.add("tx_queue_data2_burst=2.0").add("wmm_ac_be_txop_limit=0");
    else
        f.add("tx_queue_data2_burst=0").add("wmm_ac_be_txop_limit=64");
    if (has_ac(radio) && !hostapd_one_of(m, {"acn-mixed", "ac-only", "ax-only", "xacn-mixed", "mixed"}))
        f.add("ieee80211ac=0");
    if (has_ax(radio) && !hostapd_one_of(m, {"xacn-mixed", "ax-only", "axg-only", "mixed"})) f.add("ieee80211ax=0");
}

// The HT lines; returns the HT40 word of the configured channel.
std::string ht_lines(ConfFile &f, const char *radio, const std::string &m, HostapdRadioPlan &plan) {
    // 802.11n does not allow WEP, so such a radio gets no HT lines here and the plan stays as it
    // was. The caller still uses the returned HT20 in ht_capab.
    if (!hostapd_one_of(m, HT_MODES) || nvram_nmatch("wep", "%s_akm", radio)) return "HT20";
    if (!hostapd_one_of(m, {"ng-only", "mixed", "na-only"})) f.add("require_ht=1");
    f.add("ieee80211n=1");
    // The raw setting is read again because hostapd_width turns both 2040 and 40 into 40, and the
    // plan can no longer tell them apart.
    if (nvram_nmatch("2040", "%s_channelbw", radio))
        f.add("dynamic_ht40=1");
    else
        f.add("noscan=1").add("dynamic_ht40=0");
    const int w = plan.width;
    if (w == 8080 || w == 160 || w == 80) return get_channeloffset(radio, &plan.direction, &plan.index);
    if (w == 40) {
        // The index goes into a copy, so plan.index is unchanged at 40 MHz; hostapd_oper_lines
        // works with a fixed 10 MHz offset for that width.
        int unused_index = plan.index;
        return get_channeloffset(radio, &plan.direction, &unused_index);
    }
    return "HT20";
}

void ht_capab_line(ConfFile &f, const char *radio, const std::string &m, const HostapdRadioPlan &plan,
                   const std::string &word) {
    // The listed modes turn LDPC on whatever the setting says; in other modes, such as na-only,
    // <radio>_ldpc decides.
    const bool ldpc = hostapd_one_of(m, {"mixed", "ac-only", "acn-mixed", "axg-only", "xacn-mixed", "ax-only"}) ||
                      nvram_default_matchi(vl_sprintf("%s_ldpc", radio).c_str(), 1, 1);
    const bool shortgi = nvram_default_matchi(vl_sprintf("%s_shortgi", radio).c_str(), 1, 1);
    const bool greenfield = nvram_default_matchi(vl_sprintf("%s_gf", radio).c_str(), 1, 0);
    const std::string caps = mac80211_get_caps(radio, shortgi, greenfield, plan.width > 20, ldpc);
    const int smps = nvram_ngeti("%s_smps", radio);
    // The channel word comes first and the driver's capability string is appended as it stands, so
    // the line starts for example with ht_capab=[HT20]. An SMPS entry follows if the radio
    // supports the mode asked for.
    std::string line = "ht_capab=[" + word + "]" + caps;
    if (smps == 1 && has_static_smps(radio)) line += "[SMPS-STATIC]";
    else if (smps == 2 && has_dynamic_smps(radio)) line += "[SMPS-DYNAMIC]";
    f.add(line);
}

// 80+80 sets the flag for 80 MHz and wider together with its own flag, but not the 160 MHz one;
// width 160 sets the first two.
std::string vht_caps_of(const char *radio, const HostapdRadioPlan &plan) {
    const int w = plan.width;
    return mac80211_get_vhtcaps(radio, nvram_default_matchi(vl_sprintf("%s_shortgi", radio).c_str(), 1, 1),
                                w == 80 || w == 160 || w == 8080, w == 160, w == 8080,
                                nvram_nmatch("1", "%s_subf", radio), nvram_nmatch("1", "%s_mubf", radio));
}

// band_lines calls this for a frequency of 4000 MHz or more, with plan.vht_caps filled. The mode
// tests exclude one another, so one mode's set of standards is written at most.
void vht_band_lines(ConfFile &f, const char *radio, const std::string &m, const HostapdRadioPlan &plan) {
    const bool ax = has_ax(radio);
    f.add("vht_capab=" + plan.vht_caps);
    if (m == "ac-only") f.add("ieee80211ac=1").add("require_vht=1").add("ieee80211d=1").add("ieee80211h=1");
    if (m == "acn-mixed") f.add("ieee80211ac=1").add("require_ht=1").add("ieee80211d=1").add("ieee80211h=1");
    if (ax && (m == "xacn-mixed" || m == "ax-only")) {
        f.add("ieee80211ax=1").add("ieee80211ac=1").add("require_ht=1").add("ieee80211d=1").add("ieee80211h=1");
        if (m == "ax-only") f.add("require_vht=1").add("require_he=1");
    }
    if (m == "mixed") {
        if (ax) f.add("ieee80211ax=1");
        f.add("ieee80211ac=1").add("ieee80211d=1").add("ieee80211h=1");
    }
    const bool he = ax && hostapd_one_of(m, {"mixed", "xacn-mixed", "ax-only"});
    // The flag is false because each mode that reaches this call had ieee80211ax=1 written above;
    // true would repeat the directive.
    if (he) hostapd_he_lines(f, radio, false);
    f.add("no_country_ie=1");
    // Both sets of centre lines come from the same plan, so VHT and HE announce the same channel
    // width and centre.
    hostapd_oper_lines(f, "vht_oper_", plan);
    if (he) hostapd_oper_lines(f, "he_oper_", plan);
}

// plan.freq picks the band, so the channel must be chosen before this runs. Rates are in units of
// 100 kbit/s: 60 is 6 Mbit/s and 55 is 5.5 Mbit/s.
void band_lines(ConfFile &f, const char *radio, const std::string &m, const HostapdRadioPlan &plan) {
    if (plan.freq >= 4000) {
        // Without VHT capabilities the whole block is skipped, including its HE lines; the radio
        // then gets just the hw_mode and rate lines below.
        if (has_ac(radio) && has_5ghz(radio) && !plan.vht_caps.empty() &&
            hostapd_one_of(m, {"mixed", "ac-only", "acn-mixed", "ax-only", "xacn-mixed"}))
            vht_band_lines(f, radio, m, plan);
        f.add("hw_mode=a").add("basic_rates=60 120 240");
        if (m == "a-only") f.add("supported_rates=60 90 120 180 240 360 480 540");
        return;
    }
    constexpr const char *BG_LINES[] = {"hw_mode=g", "basic_rates=10 20 55 60 110 120 240",
                                        "supported_rates=10 20 55 60 90 110 120 180 240 360 480 540"};
    if (m == "b-only") {
        f.add("hw_mode=b").add("supported_rates=10 20 55 110");
    } else if (m == "bg-mixed" || m == "mixed" || m == "axg-only") {
        // On this band nothing else writes ieee80211ax=1, so the HE lines are asked to include it.
        if (m != "bg-mixed" && has_ax(radio)) hostapd_he_lines(f, radio, true);
        for (const char *line : BG_LINES) f.add(line);
    } else {
        // The remaining modes, for example g-only and ng-only, drop 1, 2 and 5.5 Mbit/s from the
        // supported rates but keep 11.
        f.add("basic_rates=60 110 120 240").add("supported_rates=60 90 110 120 180 240 360 480 540").add("hw_mode=g");
    }
}

void beacon_line(ConfFile &f, const char *radio) {
    int interval = atoi(nvram_default_get(vl_sprintf("%s_bcn", radio).c_str(), "100"));
    // A radio with a beacon limit that also carries virtual interfaces is raised to at least 100:
    // 50 becomes 100, and 200 stays.
    if (interval < 100 && *nvram_nget("%s_vifs", radio) && has_beacon_limit(radio)) interval = 100;
    f.add("beacon_int=" + std::to_string(interval));
}

}  // namespace

bool hostapd_one_of(std::string_view value, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (value == w) return true;
    return false;
}

// 80+80 is compared before atoi, which would stop at the plus sign and yield 80. The final check
// is on the text, not the number, so an empty setting or one like 80x falls back to 20.
int hostapd_width(const char *radio) {
    const std::string bw = setting(radio, "channelbw");
    if (bw == "80+80") return 8080;
    const int w = atoi(bw.c_str());
    if (w == 2040) return 40;
    return hostapd_one_of(bw, {"5", "10", "40", "80", "160"}) ? w : 20;
}

void hostapd_oper_lines(ConfFile &f, const char *prefix, const HostapdRadioPlan &p) {
    const std::string pre = prefix;
    // The index counts 5 MHz steps from the primary channel to the centre. Primary 5180 with index
    // 6 and direction 1 gives 5180 + 30 = 5210; primary 5240 with direction -1 gives 5210 as well.
    const int seg0 = p.freq + p.index * p.direction * 5;
    switch (p.width) {
    case 8080:
        f.add(pre + "chwidth=3").add(pre + vl_sprintf("centr_freq_seg0_idx_freq=%d", seg0));
        f.add(pre + vl_sprintf("centr_freq_seg1_idx_freq=%d", p.seg1));
        break;
    case 160:
        f.add(pre + "chwidth=2").add(pre + vl_sprintf("centr_freq_seg0_idx_freq=%d", seg0));
        break;
    case 40:
        // The centre of a 40 MHz channel lies 10 MHz from its primary, so index is not used: 5180
        // with direction 1 gives 5190.
        f.add(pre + "chwidth=0").add(pre + vl_sprintf("centr_freq_seg0_idx_freq=%d", p.freq + p.direction * 10));
        break;
    case 80:
        f.add(pre + "chwidth=1").add(pre + vl_sprintf("centr_freq_seg0_idx_freq=%d", seg0));
        break;
    default:
        // Widths 5, 10 and 20 have no centre line, as the primary channel is the whole channel.
        f.add(pre + "chwidth=0");
    }
}

void hostapd_he_lines(ConfFile &f, const char *radio, bool two_ghz) {
    if (nvram_nmatch("1", "%s_mubf", radio)) f.add("he_mu_beamformer=1");
    if (nvram_nmatch("1", "%s_subf", radio)) f.add("he_su_beamformer=1").add("he_su_beamformee=1");
    if (two_ghz) f.add("ieee80211ax=1");
    for (const char *line : HE_FIXED_LINES) f.add(line);
    // An unset colour counts as 128; zero or a negative number leaves the line out.
    const int colour = nvram_default_geti(vl_sprintf("%s_bss_color", radio).c_str(), 128);
    if (colour > 0) f.add(vl_sprintf("he_bss_color=%d", colour));
    f.add(vl_sprintf("he_bss_color_partial=%d", nvram_nmatch("1", "%s_bss_color_partial", radio) ? 1 : 0));
    f.add(vl_sprintf("he_twt_required=%d", nvram_nmatch("1", "%s_twt_required", radio) ? 1 : 0));
}

// The steps depend on one another. ht_lines needs the width and fills in direction and index;
// hostapd_choose_channel receives the plan and the HT40 word by reference and may change both, so
// ht_capab is written after it. The VHT capabilities have to be in the plan before band_lines
// tests them. The finished plan goes back to the caller for the BSS section.
HostapdRadioPlan hostapd_radio_section(ConfFile &f, const char *radio, bool placeholder) {
    HostapdRadioPlan plan;
    plan.width = hostapd_width(radio);
    const std::string m = setting(radio, "net_mode");
    f.add("driver=nl80211").add("ctrl_interface=/var/run/hostapd");
    for (const char *line : QUEUE_LINES) f.add(line);
    f.add("country_code=" + country_code());
    standards_off(f, radio, m);
    std::string word = ht_lines(f, radio, m, plan);
    hostapd_choose_channel(plan, radio, placeholder, word);
    ht_capab_line(f, radio, m, plan, word);
    plan.vht_caps = vht_caps_of(radio, plan);
    band_lines(f, radio, m, plan);
    // The channel number is derived from the frequency, so the two lines agree: 5180 MHz gives
    // channel 36.
    f.add(vl_sprintf("channel=%d", ieee80211_mhz2ieee(plan.freq))).add(vl_sprintf("frequency=%d", plan.freq));
    beacon_line(f, radio);
    f.add("");
    return plan;
}
