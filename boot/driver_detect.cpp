// Network driver detection for PCI and USB hardware: once per hardware set,
// every candidate driver is tried and those that add an "eth" interface are
// recorded; on later boots with the same hardware only those are loaded.
//
// The hardware set is identified by hash_string (platform/utils/hash.h: 64-bit
// FNV-1a, stable across builds): of the device ids of "/proc/bus/pci/devices",
// or of the whole "/proc/bus/usb/devices".
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "boot/boot.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/hash.h"
#include "platform/utils/iflist.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *LOG_FACILITY = "drivers";
constexpr const char *PCI_DEVICES = "/proc/bus/pci/devices";
constexpr const char *USB_DEVICES = "/proc/bus/usb/devices";
constexpr size_t PCI_LINE_SIZE = 512;  // lines are read up to 511 characters
constexpr size_t PCI_LIST_SIZE = 512;  // the id list hashed is kept to 511

constexpr const char *USB_CANDIDATES =
    "aqc111 asix ax88179_178a catc ch9200 cx82310_eth dm9601 gl620a int51x1 kalmia kaweth "
    "lan78xx lg-vl600 mcs7830 net1080 pegasus plusb r8152 r8153_ecm rtl8150 sierra_net "
    "smsc75xx smsc95xx sr9700 sr9800 usbnet zaurus";
constexpr const char *PCI_CANDIDATES =
    "hv_netvsc vmxnet3 virtio_net 3c574_cs 3c589_cs 3c59x 8139cp 8139too 8390 acenic altera_tse "
    "alx amd-xgbe amd8111e atl1 atl1c atl1e atl2 axnet_cs be2net bna bnx2x bnxt_en cassini cnic "
    "cpsw_ale cxgb4 de2104x de4x5 dl2k dmfe dnet dwc-xlgmac dwmac-intel dwmac-loongson e100 "
    "e1000 e1000e e1000gcu e1000gbe ec_bhf ena enc28j60 encx24j600-regmap encx24j600 enic "
    "epic100 et131x ethoc fealnx fm10k fmvj18x_cs forcedeth genet hamachi hp100 hinic i40e "
    "i40evf iavf ice igb igc ionic igbvf ipg ixgb ixgbe ixgbevf jme ks8842 ks8851 ks8851_mll "
    "ks8851_common ks8851_par ks8851_spi ksz884x lan743x libcxgb ll_temac macb mana mlx4_core "
    "mlx4_en mlx5_core mlxsw_i2c mlxsw_minimal mlxsw_pci mse102x myri10ge natsemi nb8800 "
    "ne2k-pci netxen_nic nfp ngbe niu nmclan_cs ns83820 pcnet32 pcnet_cs qed qede qla3xxx "
    "qlcnic qlge r6040 r8169 r8125 s2io rmnet samsung-sxgbe sc92031 sfc sis190 sis900 skge "
    "sk98lin sky2 smc91c92_cs smsc911x smsc9420 starfire stmmac sundance sungem sunhme tehuti "
    "tg3 tlan tulip txgbe typhoon uli526x via-rhine via-velocity vxge w5100 w5300 winbond-840 "
    "xilinx_emac xilinx_emaclite xirc2ps_cs xircom_cb yellowfin";

constexpr const char *USB_BASE_MODULES = "usb-common nls_base usbcore usbnet cdc_ether cdc_ncm dcd-wdm";

// How a bus's drivers are loaded and unloaded: insmod/rmmod or modprobe.
struct LoadMode {
    const char *load[2];    // argv before the name
    const char *unload[2];
};
constexpr LoadMode INSMOD = {{"insmod", nullptr}, {"rmmod", nullptr}};
constexpr LoadMode MODPROBE = {{"modprobe", nullptr}, {"modprobe", "-r"}};

int run_module_tool(const char *const (&tool)[2], const std::string &name) {
    return tool[1] ? eval_va(tool[0], tool[1], name) : eval_va(tool[0], name);
}

// Driver names recorded in the settings reach a command line only as plain words.
bool plain_module_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

// "/proc/bus/pci/devices": the second number (vendor and device id) of each
// line, as "%x ", in a text of at most 511 characters.
std::optional<std::string> pci_id_list(const char *path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    std::string ids;
    for (const std::string &line : foreach_words(*text, "\n")) {
        const std::string head = vl_cut(line, PCI_LINE_SIZE);
        unsigned bus = 0, id = 0;
        if (sscanf(head.c_str(), "%x %x", &bus, &id) != 2) continue;
        ids = vl_cut(ids + vl_sprintf("%x ", id), PCI_LIST_SIZE);
    }
    return ids;
}

std::optional<std::string> hardware_hash(const char *devices) {
    if (std::string_view(devices) == PCI_DEVICES) {
        auto ids = pci_id_list(devices);
        return ids ? std::optional<std::string>(hash_string(*ids)) : std::nullopt;
    }
    return hash_file_string(devices);
}

int eth_count() { return static_cast<int>(foreach_words(getIfList("eth")).size()); }

// Loads the drivers recorded for this hardware.
void load_recorded(const char *drivers_key, const LoadMode &mode) {
    for (const std::string &name : foreach_words(nvram_safe_get(drivers_key))) {
        if (plain_module_name(name))
            run_module_tool(mode.load, name);
        else
            vl_loginfo(LOG_FACILITY, "%s holds a bad driver name; skipped", drivers_key);
    }
}

// Tries every candidate; keeps those that add an "eth" interface.
bool try_candidates(const char *drivers_key, const char *candidates, const LoadMode &mode) {
    int count = eth_count();
    bool found = false;
    std::string kept;
    nvram_unset(drivers_key);
    for (const std::string &name : foreach_words(candidates)) {
        if (run_module_tool(mode.load, name) != 0) {
            run_module_tool(mode.unload, name);
            continue;
        }
        const int now = eth_count();
        if (now > count) {
            strspcattach(kept, name);
            nvram_set(drivers_key, kept.c_str());
            count = now;
            found = true;
        } else {
            run_module_tool(mode.unload, name);
        }
    }
    return found;
}

int detect_drivers(const char *devices, const char *hash_key, const char *drivers_key, const char *candidates,
                   const LoadMode &mode) {
    const auto hash = hardware_hash(devices);
    if (!hash) return 0;
    if (nvram_match(hash_key, hash->c_str()) && *nvram_safe_get(drivers_key)) {
        load_recorded(drivers_key, mode);
        return 1;
    }
    const bool found = try_candidates(drivers_key, candidates, mode);
    nvram_set(hash_key, hash->c_str());
    nvram_commit();
    return found ? 1 : 0;
}

}  // namespace

int detect_pci_drivers() {
    return detect_drivers(PCI_DEVICES, "pci_detected", "pcidrivers", PCI_CANDIDATES, MODPROBE);
}

int detect_usb_drivers() {
    insmod(USB_BASE_MODULES);
    return detect_drivers(USB_DEVICES, "usb_detected", "usbdrivers", USB_CANDIDATES, INSMOD);
}

void start_detectdrivers() {
    nvram_seti("usb_detected", 0);
    nvram_seti("pci_detected", 0);
    detect_pci_drivers();
    detect_usb_drivers();
}
