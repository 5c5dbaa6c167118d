// The mode and fixed frequency of a mesh point or an ad-hoc cell: the
// station makes the cell, so it names its channel, width and centre.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/radios.h"
#include "wireless/hostapd_sections.h"
#include "wireless/station.h"
#include "wireless/supplicant_lines.h"

namespace {

// wpa_supplicant's max_oper_chwidth by width: 1 for 80, 2 for 160, 3 for 80+80.
struct WideChannel {
    int width;
    int chwidth;
};
constexpr WideChannel WIDE_CHANNELS[] = {{80, 1}, {160, 2}, {8080, 3}};

int setting_int(const char *ifname, const char *name, int fallback) {
    return nvram_default_geti(vl_sprintf("%s_%s", ifname, name).c_str(), fallback);
}

}  // namespace

void write_fixed_freq(ConfFile &f, const char *ifname, int adhoc, int mesh) {
    if (mesh) f.add("\tmode=5").add(vl_sprintf("\tmesh_fwding=%d", setting_int(ifname, "mesh_fwding", 1)));
    else if (adhoc) f.add("\tmode=1");
    const int freq = setting_int(ifname, "channel", 0);
    f.add("\tfixed_freq=1").add(vl_sprintf("\tfrequency=%d", freq));

    const int width = hostapd_width(ifname);
    int direction = 0, index = 0;
    std::string word = "20";
    if (width >= 40) {
        word = std::string(get_channeloffset(ifname, &direction, &index)).substr(2);
        f.add("\tht40=1");
    }
    f.add("\thtmode=HT" + word);
    for (const WideChannel &w : WIDE_CHANNELS) {
        if (w.width != width) continue;
        f.add("\tvht=1");
        if (has_ax(ifname)) f.add("\the=1");
        f.add(vl_sprintf("\tmax_oper_chwidth=%d", w.chwidth));
        // The platform's index has no sign: the direction says on which side
        // of the channel the centre lies.
        f.add(vl_sprintf("\tvht_center_freq1=%d", freq + 5 * index * direction));
        if (width == 8080) f.add(vl_sprintf("\tvht_center_freq2=%d", setting_int(ifname, "channel2", 0)));
    }

    const std::string cell = supplicant_setting(ifname, "cellid");
    if (!adhoc || cell.empty()) return;
    if (valid_mac(cell)) f.add("\tbssid=" + cell);
    else vl_loginfo("wpa_supplicant", "%s_cellid is no hardware address, left out", ifname);
}
