// Rows hotplug_block and hotplug_usb: the kernel's block and USB device
// events, which mount a plugged disc and unmount a removed one.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/devnodes.h"
#include "platform/utils/file_lock.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/storage.h"
#include "services/storage_hotplug.h"

namespace {

constexpr const char *LOG_FACILITY = "usb";
// One storage event at a time: two events mounting or unmounting at once
// would stop and start the sharing services under each other and overwrite
// each other's reason for the user's script.
constexpr const char *STORAGE_LOCK = "/tmp/.storage_lock";
// Counted per holder: an event waits for at most this long behind each one.
constexpr int STORAGE_LOCK_WAIT = 60;
// The node name had a 64-byte buffer; a kernel name is far shorter.
constexpr size_t NODE_SIZE = 64;

constexpr const char *BLOCK_PREFIXES[] = {"disc", "sd", "sr", "mmcblk", "nvme"};

bool plain_device_name(std::string_view name) {
    if (name.empty() || name.size() + 5 >= NODE_SIZE) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool has_block_prefix(std::string_view name) {
    for (const char *prefix : BLOCK_PREFIXES)
        if (name.starts_with(prefix)) return true;
    return false;
}

// Held for the rest of the event; the kernel releases it when we exit.
void take_storage_lock() {
    if (lock_file_wait_turn(STORAGE_LOCK, STORAGE_LOCK_WAIT) >= 0) return;
    vl_loginfo(LOG_FACILITY, "storage lock %s not taken (%s); going on without it", STORAGE_LOCK,
               errno == EWOULDBLOCK ? "another event keeps it" : "cannot use the file");
}

bool automount_on() { return nvram_matchi("usb_automnt", 1); }

std::string_view last_component(std::string_view path, size_t end) {
    const size_t slash = path.rfind('/', end - 1);
    return slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1, end - slash - 1);
}

// The kernel's "MAJOR:MINOR" of the device, made into the node when missing.
void make_node(const std::string &devpath, const std::string &node) {
    const auto dev = read_file(("/sys" + devpath + "/dev").c_str());
    unsigned major, minor;
    if (!dev || sscanf(dev->c_str(), "%u:%u", &major, &minor) != 2) return;
    make_block_device(node.c_str(), 0660, major, minor);
}

struct UsbClass {
    int cls = -1, subclass = -1, protocol = -1;
};

UsbClass read_usb_class(const char *text) {
    UsbClass c;
    if (text) sscanf(text, "%d/%d/%d", &c.cls, &c.subclass, &c.protocol);
    return c;
}

}  // namespace

void start_hotplug_block() {
    const char *action = getenv("ACTION");
    const char *devpath_env = getenv("DEVPATH");
    if (!automount_on() || !action || !devpath_env) return;
    const std::string devpath = devpath_env;
    const std::string_view name = last_component(devpath, devpath.size());
    if (name.empty()) return;
    if (!has_block_prefix(name)) return;
    if (!plain_device_name(name)) {
        vl_loginfo(LOG_FACILITY, "block event ignored: the device name is no plain kernel name");
        return;
    }
    const std::string node = "/dev/" + std::string(name);
    take_storage_lock();

    // A partition's read-ahead is its disc's: the folder above it.
    const bool partition = f_exists(("/sys" + devpath + "/partition").c_str());
    const std::string disc(partition ? last_component(devpath, devpath.size() - name.size() - 1) : name);
    if (plain_device_name(disc)) writestr(("/sys/block/" + disc + "/queue/read_ahead_kb").c_str(), "1024");
    if (partition) return;  // handled through its disc

    make_node(devpath, node);
    if (std::string_view(action) == "add") mount_usb_devices(node.c_str());
    else if (std::string_view(action) == "remove") unmount_usb_device(node.c_str());
}

void start_hotplug_usb() {
    const char *action = getenv("ACTION");
    const char *type = getenv("TYPE");
    if (!automount_on() || !action || !type) return;
    UsbClass c = read_usb_class(type);
    const char *interface = getenv("INTERFACE");
    if (c.cls == 0 && interface) c = read_usb_class(interface);

    const bool mass_storage = c.cls == 8 && c.subclass == 6;
    const bool per_interface = c.cls == 0 && c.subclass == 0;
    if (!mass_storage && !per_interface) return;
    take_storage_lock();
    if (std::string_view(action) == "add") mount_usb_devices(nullptr);
    else if (std::string_view(action) == "remove") unmount_usb_device(nullptr);
}
