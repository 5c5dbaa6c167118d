/*
 * Identifies a USB modem by comparing the vendor and product ids of each device folder with a
 * fixed table. The match supplies the port settings that are then stored in nvram, and a separate
 * check vets port names by their characters.
 */
#include "platform/utils/modem.h"

#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/dirlist.h"
#include "platform/utils/files.h"

namespace {

// Hardware data: extend with the modems a build supports.
constexpr ModemInfo MODEMS[] = {
    {"1199", "68a3", "/dev/ttyUSB3", "/dev/ttyUSB4", "1"},        // direct-IP capable, in PPP mode
    {"1199", "68c0", "/dev/ttyUSB2", "sierradirectip", "1"},      // direct-IP mode
    {"12d1", "1001", "/dev/ttyUSB2", "/dev/ttyUSB0", "1"},
    {"12d1", "1003", "/dev/ttyUSB1", "/dev/ttyUSB0", "1"},
    {"0af0", "6971", "hso", "hso", ""},
};

std::string id_file(const std::string &dir, const char *name) {
    std::optional<std::string> text = read_file((dir + "/" + name).c_str());
    if (!text)
        return {};
    // sysfs ends the id with a newline, which would make the comparison with the table fail.
    while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
        text->pop_back();
    return *text;
}

}  // namespace

// The first device folder with a match wins, in the order list_dir gives. The result points into
// the static table, so it stays valid and must not be freed.
const ModemInfo *find_modem(const char *usb_devices_dir) {
    for (const std::string &entry : list_dir(usb_devices_dir)) {
        std::string dir = std::string(usb_devices_dir) + "/" + entry;
        std::string vendor = id_file(dir, "idVendor"), product = id_file(dir, "idProduct");
        for (const ModemInfo &m : MODEMS)
            if (vendor == m.vendor && product == m.product)
                return &m;
    }
    return nullptr;
}

const ModemInfo *get3GControlDevice() {
    const ModemInfo *m = find_modem("/sys/bus/usb/devices");
    if (m) {
        nvram_set("3gcontrol", m->control);
        nvram_set("3gdata", m->data);
        nvram_set("3gnmvariant", m->nmvariant);
    }
    return m;
}

bool valid_modem_port(std::string_view port) {
    // The size test refuses a bare "/dev/" with no name after it.
    if (!port.starts_with("/dev/") || port.size() <= 5 || port.find("..") != std::string_view::npos)
        return false;
    for (char c : port.substr(5))
        if (!isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}
