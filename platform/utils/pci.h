// PCI devices as sysfs lists them ("/sys/bus/pci/devices/<address>/...").
#pragma once

#include <string>
#include <string_view>

// The device id of the device at address ("0000:00:01.0") as sysfs writes it
// ("0x0029"): the first word of its "device" file; "" when there is no such
// device or the address is no PCI address (hex digits, ':' and '.').
std::string pci_device_id(std::string_view address);
