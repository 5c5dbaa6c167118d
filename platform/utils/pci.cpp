/*
 * Looks up a PCI device's id in sysfs. The address becomes part of a path, so its characters are
 * checked first and a '/' is refused.
 */
#include "platform/utils/pci.h"

#include <cctype>
#include <optional>
#include <vector>

#include "platform/utils/files.h"
#include "platform/utils/strings.h"

namespace {

bool pci_address(std::string_view address) {
    if (address.empty()) return false;
    for (char c : address)
        if (!isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
}

constexpr const char *PCI_DEVICES = "/sys/bus/pci/devices";

}  // namespace

std::string pci_device_id(std::string_view address) {
    if (!pci_address(address)) return "";
    const std::string path = std::string(PCI_DEVICES) + "/" + std::string(address) + "/device";
    std::optional<std::string> text = read_file(path.c_str());
    if (!text) return "";
    // Splitting into words drops the newline after the id; a blank file has no words and gives "".
    std::vector<std::string> words = foreach_words(*text, " \t\n");
    return words.empty() ? "" : words.front();
}
