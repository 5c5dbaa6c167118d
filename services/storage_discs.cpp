// Finding the plugged discs and what they hold: the naming schemes, the
// disktype report, and which partitions are mounted.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/dirlist.h"
#include "platform/utils/exec.h"
#include "platform/utils/file_append.h"
#include "platform/utils/files.h"
#include "platform/utils/strings.h"
#include "services/storage_hotplug.h"

namespace {

constexpr const char *DISKTYPE_DUMP = "/tmp/disktype.dump";
constexpr const char *PARTTYPE_DUMP = "/tmp/parttype.dump";
constexpr const char *OLD_SCHEME_DIR = "/dev/discs";
// The waits lie between the tries, so 11 tries sleep 10 seconds at most and the 15 below sleep 14.
constexpr int DEVICE_TRIES = 11;
constexpr int ANY_DISC_TRIES = 15;
constexpr int PASSES = 15;
constexpr int SLOW_PASSES = 3;  // passes followed by a second's wait
// Highest partition number tried; a file system on partition 7 or above is not mounted.
constexpr int PARTITIONS = 6;
constexpr int GPT_LINES = 5;
constexpr size_t DUMP_LINE_SIZE = 256;

// One node that opens is enough to settle on the /dev scheme; which one it was is not kept.
constexpr const char *ANY_DISC_NODES[] = {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sr0", "/dev/sr1", "/dev/sdd"};

struct FsName {
    const char *text;  // as disktype names it
    const char *type;  // as mount takes it
};
// First match wins: "Ext3" is tried as ext2 (mount falls back to no type).
constexpr FsName FILE_SYSTEMS[] = {
    {"FAT", "vfat"}, {"Ext2", "ext2"}, {"XFS", "xfs"}, {"UDF", "udf"}, {"ISO9660", "iso9660"}, {"Ext3", "ext2"},
};

// OldDiscs has a folder per disc ("/dev/discs/disc0/disc", "/dev/discs/disc0/part1"); Dev has flat
// nodes ("/dev/sda", "/dev/sda1").
enum class Scheme { OldDiscs, Dev };

// A probe only, the descriptor is closed at once. O_NONBLOCK lets an optical drive without a
// medium open too, so its node still counts as present.
bool opens(const char *path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Tests found at once and sleeps a second before each further try, so a device that is already
// there costs no wait.
template <typename Found>
bool wait_for(int tries, Found found) {
    for (int i = 0; i < tries; ++i) {
        if (i > 0) sleep(1);
        if (found()) return true;
    }
    return false;
}

// Waits for a device node to turn up and tells which naming applies. A named device can only mean
// Dev; with null, either scheme may answer. Nothing is returned when the tries run out.
std::optional<Scheme> find_scheme(const char *device) {
    if (device) {
        if (wait_for(DEVICE_TRIES, [&] { return opens(device); })) return Scheme::Dev;
        return std::nullopt;
    }
    std::optional<Scheme> scheme;
    wait_for(ANY_DISC_TRIES, [&] {
        if (opens(OLD_SCHEME_DIR)) scheme = Scheme::OldDiscs;
        // The test of scheme keeps OldDiscs when its folder opened, even if a /dev node would open
        // as well.
        for (const char *node : ANY_DISC_NODES)
            if (!scheme && opens(node)) scheme = Scheme::Dev;
        return scheme.has_value();
    });
    return scheme;
}

// Runs disktype on path with its report in dump (argument vector: the
// device name comes from the kernel or the disc).
void run_disktype(const std::string &path, const char *dump) {
    const char *argv[] = {"disktype", path.c_str(), nullptr};
    _evalpid(argv, dump, 0, nullptr);
}

// A max_lines of 0 means no limit. A dump that cannot be read gives no lines, so callers see a
// disc without a known file system.
std::vector<std::string> dump_lines(const char *dump, size_t max_lines = 0) {
    std::vector<std::string> lines;
    for (const std::string &line : foreach_words(read_file(dump).value_or(""), "\n")) {
        if (max_lines && lines.size() == max_lines) break;
        lines.push_back(vl_cut(line, DUMP_LINE_SIZE - 1));
    }
    return lines;
}

// Mounts the file systems of a GPT disc's partitions; true when one mounted.
bool mount_gpt_partitions(const std::string &name) {
    bool mounted = false;
    for (int n = 1; n <= PARTITIONS; ++n) {
        const std::string part = disc_partition_name(name, n);
        const std::string node = "/dev/" + part;
        // A missing number is skipped rather than ending the loop, because partition numbers may
        // have gaps.
        if (!f_exists(node.c_str())) continue;
        run_disktype(node, PARTTYPE_DUMP);
        for (const std::string &line : dump_lines(PARTTYPE_DUMP, GPT_LINES)) {
            const char *type = detect_usb_fs(line);
            // The label has an underscore the node lacks: partition 2 of "sda" is "/dev/sda2" with
            // the label "sda_2".
            const std::string label = vl_sprintf("%s_%d", name.c_str(), n);
            if (type && mount_usb_partition(node.c_str(), type, label.c_str()) == 0) mounted = true;
        }
    }
    return mounted;
}

// The first partition of 1 ... 6 that mounts with type; true when one did.
bool mount_first_partition(Scheme scheme, const std::string &name, const char *type) {
    for (int n = 1; n <= PARTITIONS; ++n) {
        // For n = 1, "disc0" gives "/dev/discs/disc0/part1" with the label "disc01", and "sda"
        // gives "/dev/sda1" with the label "sda1".
        const std::string node = scheme == Scheme::OldDiscs
                                     ? vl_sprintf("/dev/discs/%s/part%d", name.c_str(), n)
                                     : "/dev/" + disc_partition_name(name, n);
        if (!f_exists(node.c_str())) continue;
        const std::string label = scheme == Scheme::OldDiscs ? vl_sprintf("%s%d", name.c_str(), n)
                                                             : disc_partition_name(name, n);
        if (mount_usb_partition(node.c_str(), type, label.c_str()) == 0) return true;
    }
    return false;
}

// Describes, mounts and reports one disc; true when a file system mounted.
bool handle_disc(Scheme scheme, const std::string &path, const std::string &name) {
    // The report has to exist before the lines are read below, and the status line is added to its
    // end afterwards.
    run_disktype(path, DISKTYPE_DUMP);
    eval_va("hdparm", "-S", "242", path);
    eval_va("blockdev", "--setra", nvram_safe_get("drive_ra"), path);

    bool partitioned = false, gpt = false;
    const char *type = nullptr;
    for (const std::string &line : dump_lines(DISKTYPE_DUMP)) {
        fprintf(stderr, "[USB Device] partition: %s\n", line.c_str());
        if (line.find("Partition") != std::string::npos) partitioned = true;
        if (line.find("EFI GPT") != std::string::npos) gpt = true;
        // A line without a file system leaves type alone, and a later one that names a file system
        // replaces it, so the last one in the report counts.
        if (const char *t = detect_usb_fs(line)) type = t;
    }
    const bool gpt_mounted = gpt && mount_gpt_partitions(name);

    bool mounted = false;
    if (type && partitioned) {
        mounted = mount_first_partition(scheme, name, type);
    } else if (type) {
        // A file system directly on the disc, without partitions. Old names already start with
        // "disc"; in the Dev scheme "sda" becomes "discsda".
        const std::string label = scheme == Scheme::Dev ? "disc" + name : name;
        mounted = mount_usb_partition(path.c_str(), type, label.c_str()) == 0;
    }

    // Without a type from the disc's own report, a mounted GPT partition keeps the "unsupported"
    // text away and no status line is added.
    std::string status;
    if (type && mounted) status = vl_sprintf("Status: <b>Mounted on /%s</b>\n", nvram_safe_get("usb_mntpoint"));
    else if (type) status = "Status: <b>Not mounted</b>\n";
    else if (!gpt_mounted) status = "Status: <b>Not mounted - Unsupported file system or disk not formated</b>\n";
    if (!status.empty()) append_to_file(DISKTYPE_DUMP, status);
    return mounted;
}

// The path is the node that is examined and mounted whole; the name is the directory entry from
// which partition nodes and labels are built.
struct Disc {
    std::string path, name;
};

// Whether the entry of /dev or /dev/discs is a disc to handle.
std::optional<Disc> disc_of_entry(Scheme scheme, const std::string &entry, const char *device) {
    Disc disc;
    if (scheme == Scheme::OldDiscs) {
        // Skipping the four letters of "disc" leaves the number, "0" for "disc0".
        if (!entry.starts_with("disc") || !usb_storage_present(entry.c_str() + 4)) return std::nullopt;
        disc = {vl_sprintf("/dev/discs/%s/disc", entry.c_str()), entry};
    } else {
        if (!is_whole_disc_name(entry)) return std::nullopt;
        // Memory cards (mmcblk) do not appear under usb-storage, so they are exempt from that
        // check.
        if (!entry.starts_with("mmcblk") && !usb_storage_present(entry.c_str())) return std::nullopt;
        disc = {"/dev/" + entry, entry};
    }
    // With a device given, other discs are passed over. A partition such as "/dev/sda1" matches
    // nothing, since the whole-disc test has already refused its name.
    if (device && "/dev/" + entry != device) return std::nullopt;
    return disc;
}

}  // namespace

// Returns the mount type for a report line, or null when the line names no file system or one
// outside the table. The pointer is to constant text and is not to be freed.
const char *detect_usb_fs(std::string_view line) {
    if (line.find("file system") == std::string_view::npos) return nullptr;
    fprintf(stderr, "[USB Device] file system: %.*s\n", static_cast<int>(line.size()), line.data());
    for (const FsName &fs : FILE_SYSTEMS)
        if (line.find(fs.text) != std::string_view::npos) return fs.type;
    return nullptr;
}

bool usb_storage_present(const char *number) {
    // A name such as "sda" has no leading digits, so atoi gives 0 and host 0 is looked up.
    const int n = atoi(number);
    const auto info = read_file(vl_sprintf("/proc/scsi/usb-storage-%d/%d", n, n).c_str());
    if (info && info->find("Attached: Yes") != std::string::npos) return true;
    // The other layout of /proc is searched without regard to the number: an entry from 0 to 15 is
    // enough.
    for (int i = 0; i < 16; ++i)
        if (f_exists(vl_sprintf("/proc/scsi/usb-storage/%d", i).c_str())) return true;
    return false;
}

// The length separates discs from partitions: "sda", "sr0", "mmcblk0" and "nvme0n1" pass, while
// "sda1" (4) and "mmcblk0p1" (9) do not.
bool is_whole_disc_name(std::string_view name) {
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    if (name.size() == 3) return name.starts_with("sd") || name.starts_with("sr");
    if (name.size() == 7) return name.starts_with("mmcblk") || name.starts_with("nvme");
    return false;
}

// A disc name ending in a digit needs a "p" before the number: "sda" and 1 give "sda1", "mmcblk0"
// and 1 give "mmcblk0p1".
std::string disc_partition_name(std::string_view disc, int n) {
    const bool ends_in_digit = !disc.empty() && disc.back() >= '0' && disc.back() <= '9';
    return std::string(disc) + (ends_in_digit ? "p" : "") + std::to_string(n);
}

// Looks for discs in up to 15 passes, handling at most one per pass, and ends at the first that
// handle_disc reports as mounted. A null device accepts any disc.
void mount_usb_devices(const char *device) {
    const std::optional<Scheme> scheme = find_scheme(device);
    if (!scheme) return;

    // The old scheme reads on where the last pass stopped; /dev is read afresh.
    std::vector<std::string> old_entries = *scheme == Scheme::OldDiscs ? list_dir(OLD_SCHEME_DIR)
                                                                       : std::vector<std::string>{};
    size_t old_next = 0;
    for (int pass = 1; pass <= PASSES; ++pass) {
        // Listing /dev again in each pass picks up nodes that were created since the last one.
        const std::vector<std::string> entries = *scheme == Scheme::Dev ? list_dir("/dev") : old_entries;
        size_t i = *scheme == Scheme::Dev ? 0 : old_next;
        bool mounted = false;
        for (; i < entries.size(); ++i) {
            const std::optional<Disc> disc = disc_of_entry(*scheme, entries[i], device);
            if (!disc) continue;
            mounted = handle_disc(*scheme, disc->path, disc->name);
            // Steps past the handled entry before leaving the loop; otherwise the old scheme would
            // take the same disc again in the next pass.
            ++i;
            break;
        }
        old_next = i;
        if (mounted) return;
        // Passes 1 to 3 give a slow disc a second each; passes 4 to 15 follow without a wait.
        if (pass <= SLOW_PASSES) sleep(1);
    }
}
