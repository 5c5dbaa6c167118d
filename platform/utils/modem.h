// Mobile-broadband modem detection over the USB devices the kernel lists.
#pragma once

#include <string>
#include <string_view>

struct ModemInfo {
    const char *vendor;     // USB vendor id, four hex digits
    const char *product;    // USB product id
    const char *control;    // control port ("/dev/ttyUSB2") or a family word ("hso")
    const char *data;       // data port, or "sierradirectip" / "mbim"
    const char *nmvariant;  // network-mode command variant, "" when none
};

// Looks for a known modem among /sys/bus/usb/devices/*/idVendor,idProduct
// and, when one is found, sets `3gcontrol`, `3gdata` and `3gnmvariant`.
// Returns the entry found, or null (the settings are left as they are).
const ModemInfo *get3GControlDevice();
// The same search over another device folder (tests).
const ModemInfo *find_modem(const char *usb_devices_dir);

// A modem port as it may go into a command line: "/dev/" and then letters,
// digits, '/', '_', '-', '.' only (no "..").
bool valid_modem_port(std::string_view port);
