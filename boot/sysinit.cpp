// sysinit: board bring-up. Drivers of the IXP4xx network processor, the
// crypto and sensor chips, the MAC addresses from EEPROM or flash, board
// extras (switch, CompactFlash), the watchdog, the clock and the settings
// image on flash. The progress texts on standard error are the console's
// boot log.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "boot/board_codes.h"
#include "boot/boot.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/devnodes.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/kernel_settings.h"
#include "platform/utils/log.h"
#include "platform/utils/mac.h"
#include "platform/utils/netif.h"
#include "platform/utils/rawio.h"

namespace {

constexpr const char *LOG_FACILITY = "sysinit";
// The settings file of the old layout, restored from flash by the boot.
constexpr const char *OLD_SETTINGS_FILE = "/tmp/nvram/nvram.db";

struct CharDevice {
    const char *path;
    unsigned major;
    unsigned minor;
};
constexpr CharDevice BOARD_DEVICES[] = {
    {"/dev/gpio", 127, 0}, {"/dev/rtc", 254, 0}, {"/dev/crypto", 10, 70}};

// A progress text followed by the modules it announces.
struct ModuleStep {
    const char *text;
    const char *modules;
};
constexpr ModuleStep NETWORK_PROCESSOR[] = {
    {"load IXP helper\n", "ixp400th"},
    {"load IXP Core Driver\n", "ixp400"},
    {"load IXP Ethernet Driver\n", "ixp400_eth"},
};
constexpr ModuleStep CRYPTO_AND_SENSORS[] = {
    {"Load OCF Drivers\n", "ocf cryptodev"},
    {"Load Sensor Driver\n", "ad7418"},
};
constexpr const char *CF_CARD_MODULES[] = {
    "scsi_common", "bsg", "scsi_mod", "scsi_wait_scan",
    "crct10dif_common crct10dif_generic crct10dif-arm-ce crc-t10dif crc64 crc64-rocksoft "
    "crc64-rocksoft_generic crct-t10dif t10-pi",
    "sd_mod", "libata", "pata_ixp4xx_cf",
};

constexpr const char *ETH_PORTS[] = {"ixp0", "ixp1"};

// The I2C EEPROM holding both ports' addresses (its path differs by kernel).
constexpr const char *EEPROM_PATHS[] = {
    "/sys/devices/platform/IXP4XX-I2C.0/i2c-adapter:i2c-0/0-0051/eeprom",
    "/sys/devices/platform/IXP4XX-I2C.0/i2c-0/0-0051/eeprom",
};
constexpr size_t EEPROM_MAC_BYTES = 16;

// Compex WP188: a board marker and both ports' addresses in the boot loader's
// partition.
constexpr off_t COMPEX_MARKER_OFFSET = 0x1F800;
constexpr std::string_view COMPEX_MARKER = "\x20\x02\x11\x03";  // 0x20021103, big-endian
constexpr off_t COMPEX_MAC_OFFSETS[] = {0x1F810, 0x1F818};

// The LED triggers: GPIO LED generic_<m> shows the throughput of radio n.
constexpr std::pair<int, int> RADIO_LEDS[] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}};

void load_modules(const ModuleStep *steps, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        fputs(steps[i].text, stderr);
        insmod(steps[i].modules);
    }
}

// "XX:XX:XX:XX:XX:XX" of the six bytes at pos.
std::string mac_text(std::string_view bytes, size_t pos) {
    EtherAddr addr{};
    for (size_t i = 0; i < addr.size(); ++i) addr[i] = static_cast<unsigned char>(bytes[pos + i]);
    return ether_etoa(addr);
}

void store_base_mac(const std::string &mac) {
    nvram_set("et0macaddr_safe", mac.c_str());
    nvram_set("et0macaddr", mac.c_str());
}

void bring_ports_up() {
    for (const char *port : ETH_PORTS) ifconfig(port, IFUP, "0.0.0.0", nullptr);
}

void detect_ethernet_drivers() {
    fputs("try modules for ethernet adapters\n", stderr);
    nvram_seti("intel_eth", 0);
    const int pci = detect_pci_drivers();
    const int usb = detect_usb_drivers();
    if (pci || usb) nvram_seti("intel_eth", 1);
}

void read_eeprom_macs() {
    fputs("Read MAC Addresses from EEPROM\n", stderr);
    std::optional<std::string> bytes;
    for (const char *path : EEPROM_PATHS)
        if ((bytes = read_bytes_at(path, 0, EEPROM_MAC_BYTES))) break;
    if (!bytes) return;
    const std::string first = mac_text(*bytes, 0), second = mac_text(*bytes, 6);
    store_base_mac(first);
    set_hwaddr("ixp0", first.c_str());
    set_hwaddr("ixp1", second.c_str());
}

void start_switch_driver(const std::string &board) {
    fputs("Load SPI Kendin Switch Driver\n", stderr);
    insmod("spi-algo-bit");
    insmod(board == board_codes::AVILA_GW2355 ? "spi-ixp4xx-gw2355" : "spi-ixp4xx");
    insmod("ks8995m");
    sleep(1);  // the switch needs a moment before it takes its first register write
    writeproc("/proc/driver/KS8995M", "R01=01");
}

void detect_compex_board() {
    fputs("Detect additional Device capabilities\n", stderr);
    const int redboot = getMTD("RedBoot");
    if (redboot < 0) return;
    const std::string part = "/dev/mtdblock/" + std::to_string(redboot);
    if (read_bytes_at(part.c_str(), COMPEX_MARKER_OFFSET, 4) != std::optional<std::string>(COMPEX_MARKER))
        return;
    fputs("Compex WP188 detected\n", stderr);
    for (const char *port : ETH_PORTS) ifconfig(port, 0, nullptr, nullptr);
    std::string macs[2];
    for (int i = 0; i < 2; ++i) {
        std::optional<std::string> bytes = read_bytes_at(part.c_str(), COMPEX_MAC_OFFSETS[i], 6);
        if (!bytes) return;
        macs[i] = mac_text(*bytes, 0);
    }
    fprintf(stderr, "configure IXP0 to %s\n", macs[0].c_str());
    fprintf(stderr, "configure IXP1 to %s\n", macs[1].c_str());
    store_base_mac(macs[0]);
    for (int i = 0; i < 2; ++i) set_hwaddr(ETH_PORTS[i], macs[i].c_str());
    bring_ports_up();
}

// The network processor's ports take their addresses from the boot loader's
// configuration partition.
void set_macs_from_boot_config() {
    eval_va("setmac", "-f", "/dev/mtdblock/7", "-n", "1", "-i", "0", "-r", "npe_eth0_esa");
    eval_va("setmac", "-f", "/dev/mtdblock/7", "-n", "1", "-i", "1", "-r", "npe_eth1_esa");
    const std::string mac = get_hwaddr("ixp0");
    if (!mac.empty()) store_base_mac(mac);
}

void start_cf_card_driver() {
    fputs("Load CF Card Driver\n", stderr);
    for (const char *modules : CF_CARD_MODULES) insmod(modules);
}

void start_watchdog_and_clock() {
    fputs("Load Hardware Watchdog\n", stderr);
    insmod("ixp4xx_wdt");
    fputs("blink led\n", stderr);
    eval_va("ledtool", "4", "1");
    fputs("Enable Watchdog\n", stderr);
    set_system_time(0);
    nvram_set("wl0_ifname", "wlan0");
    eval_va("hwclock", "-s", "-u");
    nvram_seti("use_crypto", 0);
}

// Files kept in the flash partition come back to the root file system; a
// settings file of the old format is converted once and its partition erased.
// The old partition is erased only after a conversion that ran and succeeded:
// without one it holds the only copy of those settings.
void restore_flash_files() {
    eval_va("tar", "-xzf", "/dev/mtdblock/4", "-C", "/");
    if (!f_exists(OLD_SETTINGS_FILE)) return;
    const int status = eval_va("convertnvram");
    if (status != 0) {
        const std::string why = status < 0 ? "cannot run" : "exited with " + std::to_string(status);
        fprintf(stderr, "old settings in %s not converted; the nvram partition is kept\n", OLD_SETTINGS_FILE);
        vl_loginfo(LOG_FACILITY, "old settings found in %s and not converted (convertnvram %s): the nvram partition is kept",
                   OLD_SETTINGS_FILE, why.c_str());
        return;
    }
    eval_va("mtd", "erase", "nvram");
    nvram_commit();
}

void bind_radio_leds() {
    for (auto [radio, led] : RADIO_LEDS)
        writevaproc(("phy" + std::to_string(radio) + "tpt").c_str(),
                    "/sys/devices/platform/leds-gpio/leds/generic_%d/trigger", led);
}

}  // namespace

void start_sysinit() {
    for (const CharDevice &d : BOARD_DEVICES) make_char_device(d.path, 0644, d.major, d.minor);
    eval_va("mount", "-o", "remount,rw", "/");

    fputs("set console loglevel\n", stderr);
    set_console_loglevel(nvram_geti("console_loglevel"));

    detect_ethernet_drivers();
    load_modules(NETWORK_PROCESSOR, std::size(NETWORK_PROCESSOR));
    fputs("initialize Ethernet\n", stderr);
    for (const char *port : ETH_PORTS) eval_va("ifconfig", port, "0.0.0.0", "up");
    load_modules(CRYPTO_AND_SENSORS, std::size(CRYPTO_AND_SENSORS));

    read_eeprom_macs();
    const std::string board = getBoardName();
    const int brand = getRouterBrand();
    bring_ports_up();
    if (brand == board_codes::GATEWORKS_AVILA) start_switch_driver(board);

    detect_compex_board();
    if (board == board_codes::PRONGHORN_METRO) {
        fputs("Pronghorn Metro detected\n", stderr);
        set_macs_from_boot_config();
    }
    set_macs_from_boot_config();
    if (board_codes::is_one_of(board_codes::CF_CARD_BOARDS, board)) start_cf_card_driver();

    start_watchdog_and_clock();
    restore_flash_files();
    bind_radio_leds();
}
