// drivers and drivers_net: the USB host stack, storage and printer drivers,
// loaded when USB is enabled, and taken down (with the services that use
// discs) when it is switched off while running.
#include <cstdio>
#include <string>
#include <string_view>

#include "boot/boot.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/led.h"
#include "platform/utils/log.h"
#include "platform/utils/mounts.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *LOG_FACILITY = "usb";
constexpr int USB_LEDS[] = {19, 20, 14, 15};

constexpr const char *USB_HOST_MODULES =
    "nls_base usb-common usbcore ehci-hcd ehci-platform ehci-fsl ehci-pci usb-uhci uhci-hcd usb-ohci "
    "ohci-hcd ohci-pci xhci-hcd xhci-pci xhci-plat-hcd xhci-mtk dwc_otg usb-libusual fsl-mph-dr-of "
    "phy-mxs-usb extcon-core extcon ci_hdrc ci13xxx_imx usbmisc_imx ci_hdrc_imx phy-qcom-dwc3 "
    "dwc3-of-simple dwc3 dwc3-qcom phy-qcom-hsusb phy-qcom-ssusb phy-qcom-ipq806x-usb "
    "phy-qcom-ipq806x-sata phy-qcom-ipq4019-usb phy-qcom-m31 phy-qcom-usb-ss-22ull";
constexpr const char *USB_STORAGE_MODULES[] = {
    "bsg scsi_common scsi_mod scsi_wait_scan crct10dif_common crct10dif_generic crct10dif-arm-ce "
    "crc-t10dif crc64 crc64-rocksoft crc64-rocksoft_generic crct-t10dif t10-pi sd_mod cdrom sr_mod "
    "usb-storage uas libata sata_mv ehci-orion ses",
    "libahci libahci_platform ahci ahci_platform ahci_platforms ahci_imx ahci_mvebu mmc_core "
    "pwrseq_emmc pwrseq_simple mmc_block sdhci sdhci-pltfm sdhci-esdhc-imx sdhci-pxav3",
};
constexpr const char *USB_PRINTER_MODULES = "printer usblp";
// Unloaded one by one in this order when USB is switched off.
constexpr const char *USB_UNLOAD_MODULES =
    "phy-qcom-hsusb phy-qcom-ssusb phy-qcom-ipq806x-sata phy-qcom-ipq806x-usb phy-qcom-ipq4019-usb "
    "dwc3-qcom dwc3 dwc3-of-simple phy-qcom-dwc3 usblp printer uas usb-storage sr_mod cdrom sd_mod "
    "t10-pi scsi_wait_scan ses scsi_mod scsi_common usbmisc_imx ci13xxx_imx ci_hdrc extcon "
    "phy-mxs-usb fsl-mph-dr-of ehci-fsl usb-libusual dwc_otg xhci-mtk xhci-pci xhci-plat-hcd "
    "xhci-hcd usb-ohci ohci-pci ohci-hcd uhci-hcd usb-uhci ehci-pci ehci-platform ehci-hcd "
    "fsl-mph-dr-of usbcore usb-common xfs msdos vfat fat ext2 mbcache";
// The services that keep files open on a disc.
constexpr const char *DISC_SERVICES[] = {"cron", "samba3", "nfs", "rsync", "dlna", "ftpsrv"};

void set_usb_leds(int action) {
    for (int led : USB_LEDS) led_control(led, action);
}

// "/<usb_mntpoint>": a relative path below the root, one line, no "..".
std::string disc_mount_point() {
    const std::string mnt = nvram_default_get("usb_mntpoint", "mnt");
    bool ok = !mnt.empty() && mnt[0] != '/' && !has_line_break(mnt);
    for (const std::string &part : foreach_words(mnt, "/")) ok = ok && part != "..";
    if (ok) return "/" + mnt;
    vl_loginfo(LOG_FACILITY, "usb_mntpoint is no folder below the root; nothing unmounted");
    return {};
}

void load_usb_stack() {
    insmod(USB_HOST_MODULES);
    if (nvram_matchi("usb_storage", 1))
        for (const char *modules : USB_STORAGE_MODULES) insmod(modules);
    if (nvram_matchi("usb_printer", 1)) insmod(USB_PRINTER_MODULES);
    mount_fs("devpts", "/proc/bus/usb", "usbfs", MOUNT_MAGIC, nullptr);
}

void unload_usb_stack() {
    for (const char *service : DISC_SERVICES) eval_va("stopservice", service);
    const std::string point = disc_mount_point();
    if (!point.empty()) eval_va("umount", point);
    rmmod(USB_UNLOAD_MODULES);
    for (const char *service : DISC_SERVICES) eval_va("startservice_f", service);
}

// The boot flag leaves a running stack alone when USB is off.
void start_usb(int boot) {
    fprintf(stderr, "[USB] checking...\n");
    if (nvram_matchi("usb_enable", 1)) {
        set_usb_leds(LED_ON);
        load_usb_stack();
        return;
    }
    set_usb_leds(LED_OFF);
    if (!boot) unload_usb_stack();
}

}  // namespace

void start_drivers() { start_usb(1); }
void start_drivers_net() { start_usb(0); }
