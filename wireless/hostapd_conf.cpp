// "/tmp/<radio>_hostap.conf": the radio section and the first BSS, or one
// more BSS appended; the file is replaced whole, mode 0600 (it holds keys).
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/mac.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/volatile_file.h"
#include "platform/wireless/radios.h"
#include "wireless/access_point.h"
#include "wireless/hostapd_sections.h"

namespace {

constexpr const char *AP_CRYPTO_MODULES = "crypto_hash crypto_null aead ctr ccm cmac";

}  // namespace

// The interface takes the radio's own name when first is set and position is 0. On wlan0, position
// 0 then gives wlan0, and position 2 gives wlan0.2. A call with first set starts the file afresh,
// so it has to come before the calls that append to it.
void write_hostapd_conf(const char *radio, int first, int position) {
    const std::string bss = first && position == 0 ? std::string(radio) : vl_sprintf("%s.%d", radio, position);
    // The names become file names: nothing that leaves /tmp.
    if (!valid_ifname(radio) || !valid_ifname(bss)) {
        vl_loginfo("hostapd", "interface name %s is not usable, no access point written", bss.c_str());
        return;
    }
    const bool placeholder = bss != radio && !nvram_nmatch("mesh", "%s_mode", radio);
    insmod(AP_CRYPTO_MODULES);
    // This return leaves an existing file as it was, though the modules are loaded by now.
    if (nvram_nmatch("8021X", "%s_akm", bss.c_str())) return;

    const std::string path = vl_sprintf("/tmp/%s_hostap.conf", radio);
    ConfFile f = hostapd_file();
    HostapdRadioPlan plan;
    if (first) {
        plan = hostapd_radio_section(f, radio, placeholder);
        f.add("interface=" + bss);
    } else {
        // The earlier sections are read back and the whole text is written again below; no content
        // counts as empty text.
        f.text = read_file(path.c_str()).value_or("");
        // The radio section is not run again here, so the plan holds just the width; freq,
        // direction and index keep their defaults.
        plan.width = hostapd_width(radio);
        f.add("bss=" + bss);
    }
    hostapd_bss_section(f, radio, bss.c_str(), position, first != 0, plan);
    write_volatile_file(path.c_str(), f.text, 0600);
}

int is_superchannel(const char *radio) {
    return issuperchannel(radio) && nvram_nmatch("0", "%s_regulatory", radio) &&
                   nvram_nmatch("velmar", "%s_fwtype", radio)
               ? 1
               : 0;
}

int parse_mac(const char *text, std::array<unsigned char, 6> &mac) {
    // On -1 the caller's mac keeps its old bytes, since it is assigned after both checks.
    if (!text || !valid_mac(text)) return -1;
    std::optional<EtherAddr> parsed = ether_atoe(text);
    if (!parsed) return -1;
    mac = *parsed;
    return 0;
}
