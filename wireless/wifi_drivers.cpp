// Row wifi_drivers: the wireless chips on the PCI bus and their kernel
// drivers, then a short wait for the radios to appear.
#include "wireless/wifi_drivers.h"

#include <unistd.h>

#include <cctype>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/pci.h"
#include "platform/utils/strings.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/radios.h"
#include "platform/wireless/sysfs_value.h"
#include "wireless/radio_common.h"
#include "wireless/wireless.h"

namespace {

// PCI device ids (as sysfs writes them) of the two driver groups.
constexpr std::string_view ATH9K_IDS[] = {
    "0x0023", "0x0024", "0x0027", "0x0029", "0x002a", "0x002b", "0x002c", "0x002d", "0x002e", "0x0030",
    "0x0031", "0x0032", "0x0033", "0x0034", "0x0035", "0x0036", "0x0037", "0x0038", "0x000b", "0xabcd"};
constexpr std::string_view LEGACY_IDS[] = {
    "0x001b", "0x0013", "0x0207", "0x0007", "0xff16", "0x0012", "0x1014", "0x101a", "0x0015", "0x0016",
    "0x0017", "0x0018", "0x0019", "0x001a", "0x018a", "0x001c", "0x001d", "0x9013", "0xff1a"};
constexpr const char *PCI_SLOT_DIGITS = "0123456789abcdef";

// mac80211's helpers and the stack under ath9k, in load order.
constexpr const char *COMPRESSION_MODULES =
    "xxhash zstd_common zstd_compress zstd_decompress lzo_compress lzo_decompress lz4_compress lz4_decompress "
    "lzma_compress lzma_decompress";
constexpr const char *MAC80211_STACK = "compat_firmware_class cfg80211 mac80211 ath";
constexpr const char *ATH11K_MODULES = "ath11k qrtr mhi qrtr-mhi ath11k_pci";
constexpr int RADIO_WAIT_SECONDS = 6;

// A rate-control algorithm is one word: it becomes a module parameter, and a
// blank would start another.
std::string rate_control() {
    const std::string rate = nvram_safe_get("rate_control");
    for (char c : rate)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
            vl_loginfo(WIFI_LOG, "rate_control is no algorithm name, minstrel used");
            return "minstrel";
        }
    return rate;
}

void load_legacy_driver() {
    vl_loginfo("sysinit", "load ATH 802.11 a/b/g Driver");
    insmod("ath_hal");
    if (nvram_exists("rate_control")) {
        const std::string ratectl = "ratectl=" + rate_control();
        eval_va("insmod", "ath_pci", ratectl);
        eval_va("insmod", "ath_ahb", ratectl);
    } else {
        insmod("ath_pci ath_ahb");
    }
}

// False when the compatibility layer did not load: nothing else can then.
bool load_ath9k_driver() {
    vl_loginfo("sysinit", "load ATH9K 802.11n Driver");
    insmod(COMPRESSION_MODULES);
    if (insmod("compat") != 0) return false;
    insmod(MAC80211_STACK);
    PhyCount phys;
    if (!nvram_match("no_ath9k", "1")) {
        eval_va("insmod", "ath9k", "overdrive=" + std::to_string(nvram_default_geti("power_overdrive", 0)));
        if (!detect_new_phys(phys)) rmmod("ath9k");
        insmod("ath9k_htc");
        if (!detect_new_phys(phys)) rmmod("ath9k_htc");
    }
    if (phys.loads_with_phys == 0) rmmod("ath");
    delete_ath9k_devices(nullptr);
    return true;
}

void wait_for_radios() {
    for (int i = 0; i < RADIO_WAIT_SECONDS && getdevicecount() == 0; ++i) {
        sleep(1);
        invalidate_channelcache();  // the radio list is read again
    }
}

}  // namespace

std::string read_pci_device_id(const char *slot) {
    return pci_device_id(std::string("0000:00:") + slot);
}

int detect_new_phys(PhyCount &count, const char *index_file) {
    int phys = 0;
    for (int index = -1; getValueFromPath(index_file, phys, "%d", &index) == 0 && index == phys;) ++phys;
    if (phys == 0 || phys <= count.largest) return 0;
    count.largest = phys;
    ++count.loads_with_phys;
    return 1;
}

void start_wifi_drivers() {
    bool legacy = false, ath9k = false;
    for (const char *digit = PCI_SLOT_DIGITS; *digit; ++digit) {
        const std::string id = read_pci_device_id(vl_sprintf("0%c.0", *digit).c_str());
        legacy = legacy || one_of(id, LEGACY_IDS);
        ath9k = ath9k || one_of(id, ATH9K_IDS);
    }
    if (legacy) load_legacy_driver();
    if (ath9k && !load_ath9k_driver()) return;
    insmod("thermal_sys hwmon");
    if (!nvram_match("noath11k", "1")) insmod(ATH11K_MODULES);
    wait_for_radios();
}
