// The survey over nl80211: the channel survey of the interface (noise and
// channel times per frequency), then its scan results, one record per BSS.
#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/attr.h>

#include <cstdio>
#include <map>

#include "platform/utils/mac.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/unl.h"
#include "wireless/survey.h"

namespace {

// Noise in dBm and the two channel times for one frequency. Values start at 0 and survey_cb
// overwrites them.
struct ChannelSurvey {
    int8_t noise = 0;
    uint64_t active = 0, busy = 0;
};

// The survey by frequency: a map rather than a table indexed by MHz, so no
// frequency (6 GHz included) falls outside it.
using SurveyByFreq = std::map<uint32_t, ChannelSurvey>;

// What scan_result_cb needs between messages. Both references point at objects that must outlive
// the dump. count is the next free row and never passes table.size().
struct ScanState {
    std::vector<site_survey_data> &table;
    const SurveyByFreq &survey;
    size_t count = 0;
};

// Splits a message into its top-level attributes. tb needs NL80211_ATTR_MAX + 1 slots; absent
// attributes are null there, and the others point into msg, so they are good only during the
// callback.
nlattr **top_attrs(nl_msg *msg, nlattr **tb) {
    auto *gnlh = static_cast<genlmsghdr *>(nlmsg_data(nlmsg_hdr(msg)));
    if (nla_parse(tb, NL80211_ATTR_MAX, genlmsg_attrdata(gnlh, 0), genlmsg_attrlen(gnlh, 0), nullptr) < 0)
        return nullptr;
    return tb;
}

// Called once per survey message. One without a frequency is skipped, having no key to be stored
// under.
int survey_cb(nl_msg *msg, void *arg) {
    auto &survey = *static_cast<SurveyByFreq *>(arg);
    nlattr *tb[NL80211_ATTR_MAX + 1];
    nlattr *sinfo[NL80211_SURVEY_INFO_MAX + 1];
    static nla_policy policy[NL80211_SURVEY_INFO_MAX + 1] = {};
    policy[NL80211_SURVEY_INFO_FREQUENCY].type = NLA_U32;
    policy[NL80211_SURVEY_INFO_NOISE].type = NLA_U8;
    policy[NL80211_SURVEY_INFO_TIME].type = NLA_U64;
    policy[NL80211_SURVEY_INFO_TIME_BUSY].type = NLA_U64;
    if (!top_attrs(msg, tb) || !tb[NL80211_ATTR_SURVEY_INFO]) return NL_SKIP;
    if (nla_parse_nested(sinfo, NL80211_SURVEY_INFO_MAX, tb[NL80211_ATTR_SURVEY_INFO], policy) < 0) return NL_SKIP;
    if (!sinfo[NL80211_SURVEY_INFO_FREQUENCY]) return NL_SKIP;
    ChannelSurvey &at = survey[nla_get_u32(sinfo[NL80211_SURVEY_INFO_FREQUENCY])];
    // The attribute is an unsigned byte holding a signed dBm value: 161 becomes -95, which is also
    // the value used when noise is absent.
    at.noise = sinfo[NL80211_SURVEY_INFO_NOISE] ? static_cast<int8_t>(nla_get_u8(sinfo[NL80211_SURVEY_INFO_NOISE]))
                                                : -95;
    // The times are kept only as a pair, so a busy time never stands beside a missing active time.
    const bool times = sinfo[NL80211_SURVEY_INFO_TIME] && sinfo[NL80211_SURVEY_INFO_TIME_BUSY];
    at.active = times ? nla_get_u64(sinfo[NL80211_SURVEY_INFO_TIME]) : 0;
    at.busy = times ? nla_get_u64(sinfo[NL80211_SURVEY_INFO_TIME_BUSY]) : 0;
    return NL_SKIP;
}

// The minimum length on the BSSID makes parsing fail for a shorter one, which is what allows
// fill_record to copy 6 bytes unchecked.
const nla_policy *bss_policy() {
    static nla_policy policy[NL80211_BSS_MAX + 1] = {};
    policy[NL80211_BSS_BSSID].minlen = 6;
    policy[NL80211_BSS_FREQUENCY].type = NLA_U32;
    policy[NL80211_BSS_BEACON_INTERVAL].type = NLA_U16;
    policy[NL80211_BSS_CAPABILITY].type = NLA_U16;
    policy[NL80211_BSS_SIGNAL_MBM].type = NLA_U32;
    return policy;
}

// Needs a BSSID in bss; other absent attributes leave their fields as they were in the table.
void fill_record(site_survey_data &rec, nlattr **bss, const SurveyByFreq &survey) {
    EtherAddr bssid;
    memcpy(bssid.data(), nla_data(bss[NL80211_BSS_BSSID]), 6);
    snprintf(rec.BSSID, sizeof rec.BSSID, "%s", ether_etoa(bssid).c_str());
    if (bss[NL80211_BSS_FREQUENCY]) rec.frequency = static_cast<uint16_t>(nla_get_u32(bss[NL80211_BSS_FREQUENCY]));
    if (bss[NL80211_BSS_BEACON_INTERVAL]) rec.beacon_period = nla_get_u16(bss[NL80211_BSS_BEACON_INTERVAL]);
    if (bss[NL80211_BSS_CAPABILITY]) rec.capability = nla_get_u16(bss[NL80211_BSS_CAPABILITY]);
    if (bss[NL80211_BSS_SIGNAL_MBM])
        rec.RSSI = static_cast<int16_t>(static_cast<int32_t>(nla_get_u32(bss[NL80211_BSS_SIGNAL_MBM])) / 100);
    nlattr *ies = bss[NL80211_BSS_INFORMATION_ELEMENTS] ? bss[NL80211_BSS_INFORMATION_ELEMENTS]
                                                        : bss[NL80211_BSS_BEACON_IES];
    if (ies) parse_ies(rec, static_cast<const unsigned char *>(nla_data(ies)), nla_len(ies), false);
    // Uses the frequency stored above. A frequency the survey did not report leaves noise and
    // times untouched.
    if (const auto at = survey.find(rec.frequency); at != survey.end()) {
        rec.phy_noise = at->second.noise;
        rec.active = at->second.active;
        rec.busy = at->second.busy;
    }
    // Runs after parse_ies, because a DS element assigns the whole channel word. Only an empty low
    // byte is filled from the frequency, keeping the width flags: channel 36 turns 0x1000 into
    // 0x1024.
    if (!(rec.channel & 0xff)) rec.channel |= ieee80211_mhz2ieee(rec.frequency) & 0xff;
}

int scan_result_cb(nl_msg *msg, void *arg) {
    auto &state = *static_cast<ScanState *>(arg);
    // A full table ignores the message but lets the dump run to its end.
    if (state.count >= state.table.size()) return NL_SKIP;
    nlattr *tb[NL80211_ATTR_MAX + 1];
    nlattr *bss[NL80211_BSS_MAX + 1];
    if (!top_attrs(msg, tb) || !tb[NL80211_ATTR_BSS]) {
        fprintf(stderr, "bss info missing!\n");
        return NL_SKIP;
    }
    if (nla_parse_nested(bss, NL80211_BSS_MAX, tb[NL80211_ATTR_BSS], const_cast<nla_policy *>(bss_policy())) < 0) {
        fprintf(stderr, "failed to parse nested attributes!\n");
        return NL_SKIP;
    }
    if (!bss[NL80211_BSS_BSSID]) return NL_SKIP;
    site_survey_data &rec = state.table[state.count];
    // Decoding appends words and adds up rates, so both must start empty.
    rec.ENCINFO[0] = '\0';
    rec.rate_count = 0;
    fill_record(rec, bss, state.survey);
    // Counted only once filled, so skipped messages leave no gaps in the table.
    state.count++;
    return NL_SKIP;
}

// One dump for the interface; 0 when the exchange completed.
int dump(unl &u, int cmd, uint32_t ifindex, int (*cb)(nl_msg *, void *), void *arg) {
    nl_msg *msg = unl_genl_msg(&u, cmd, true);
    if (!msg) return -1;
    if (nla_put_u32(msg, NL80211_ATTR_IFINDEX, ifindex) < 0) {
        nlmsg_free(msg);
        return -1;
    }
    return unl_request(&u, msg, cb, arg);
}

}  // namespace

int survey_scan_nl80211(const char *ifname, std::vector<site_survey_data> &table) {
    unl u;
    if (unl_genl_init(&u, "nl80211") < 0) return -1;
    const uint32_t ifindex = if_nametoindex(ifname);
    SurveyByFreq survey;
    // Must come before the scan, whose records look up this map. Its result is not checked:
    // without survey data the networks are still listed.
    dump(u, NL80211_CMD_GET_SURVEY, ifindex, survey_cb, &survey);
    ScanState state{table, survey};
    dump(u, NL80211_CMD_GET_SCAN, ifindex, scan_result_cb, &state);
    unl_free(&u);
    return static_cast<int>(state.count);
}
