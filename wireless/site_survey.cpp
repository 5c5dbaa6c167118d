// site_survey: scans with one radio, writes the results to "/tmp/site_survey"
// for the web interface and prints them on standard error.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/wireless/legacy_ioctl.h"
#include "platform/wireless/radios.h"
#include "wireless/survey.h"
#include "wireless/wireless.h"

namespace {

// Both constants serve survey_legacy only; the mac80211 path asks the driver through nl80211 and
// needs neither.
constexpr int LEGACY_GET_SCAN_RESULTS = 35321;  // the driver's private ioctl
constexpr size_t LEGACY_SCAN_BUFFER = 24576;

// Share of the measured channel time that was free, in percent: active 200 and busy 50 give 100 -
// 5000 / 200 = 75. The test on active keeps a row without a measurement from dividing by zero and
// gives it 100.
uint64_t quality(const site_survey_data &r) { return r.active ? 100 - r.busy * 100 / r.active : 100; }

// Writes the table whole, then reads it back: what is printed is what the
// web interface will read.
bool write_and_reread(std::vector<site_survey_data> &table) {
    // The records go out as raw memory, so whatever reads the file must be built with the same
    // site_survey_data layout.
    const std::string_view bytes(reinterpret_cast<const char *>(table.data()), table.size() * sizeof table[0]);
    if (write_file_or_log("site_survey", "survey results", SITE_SURVEY_FILE, bytes) != 0) return false;
    const std::optional<std::string> back = read_file(SITE_SURVEY_FILE);
    // The copy below fills the vector in place, so the size must match exactly: a longer file
    // would run past the rows, a shorter one would leave old data among the new.
    if (!back || back->size() != bytes.size()) return false;
    memcpy(table.data(), back->data(), back->size());
    return true;
}

void print_mac80211(const std::vector<site_survey_data> &table) {
    // Rows are filled from the front, and frequency 0 marks the first unused one; a full table
    // ends at its size instead.
    for (size_t i = 0; i < table.size() && table[i].frequency; i++) {
        const site_survey_data &r = table[i];
        fprintf(stderr,
                "[%2zu] SSID[%20s] BSSID[%s] channel[%2d/%4d] frequency[%4d] numsta[%d] rssi[%d] noise[%d] "
                "active[%" PRIu64 "] busy[%" PRIu64 "] quality[%" PRIu64 "] beacon[%d] cap[%x] dtim[%d] rate[%u] "
                "enc[%s]\n",
                i, r.SSID[0] ? r.SSID : "hidden", r.BSSID, r.channel & 0xff, r.channel, r.frequency, r.numsta,
                r.RSSI, r.phy_noise, r.active, r.busy, quality(r), r.beacon_period, r.capability, r.dtim_period,
                r.rate_count, r.ENCINFO);
    }
}

void print_legacy(const std::vector<site_survey_data> &table) {
    // Unlike the mac80211 list, this one also ends at a row whose channel has a zero low byte, and
    // it prints an empty network name as it stands.
    for (size_t i = 0; i < table.size() && table[i].frequency && (table[i].channel & 0xff); i++) {
        const site_survey_data &r = table[i];
        fprintf(stderr,
                "[%2zu] SSID[%20s] BSSID[%s] channel[%2d] frequency[%4d] rssi[%d] noise[%d] active[%" PRIu64
                "] busy[%" PRIu64 "] quality[%" PRIu64 "] beacon[%d] cap[%x] dtim[%d] rate[%u] enc[%s]\n",
                i, r.SSID, r.BSSID, r.channel & 0xff, r.frequency, r.RSSI, r.phy_noise, r.active, r.busy,
                quality(r), r.beacon_period, r.capability, r.dtim_period, r.rate_count, r.ENCINFO);
    }
}

int survey_mac80211(const char *ifname) {
    std::vector<site_survey_data> table = new_survey_table();
    // Run before the table is filled, and only for its effect: the rows come from
    // survey_scan_nl80211, not from the command's output.
    eval_va_silence("iw", "dev", ifname, "scan");
    // A negative result is logged and the run goes on: the table is still written and printed, and
    // only a failure of the file step returns -1.
    if (survey_scan_nl80211(ifname, table) < 0) vl_loginfo("site_survey", "nl80211 is not available for %s", ifname);
    if (!write_and_reread(table)) return -1;
    print_mac80211(table);
    return 0;
}

int survey_legacy(const char *ifname) {
    std::vector<unsigned char> buf(LEGACY_SCAN_BUFFER);
    eval_va_silence("iwlist", ifname, "scan");
    const int len = do80211priv(ifname, LEGACY_GET_SCAN_RESULTS, buf.data(), buf.size());
    // Tested before the length is cast to size_t below, where a negative value would turn into a
    // huge one.
    if (len < 0) {
        fputs("unable to get scan results", stderr);
        return -1;
    }
    std::vector<site_survey_data> table = new_survey_table();
    survey_read_legacy_table(buf.data(), static_cast<size_t>(len), table);
    if (!write_and_reread(table)) return -1;
    print_legacy(table);
    return 0;
}

}  // namespace

int site_survey_main(int argc, char **argv) {
    // Comes before every check, so a refused name or a failed driver call does not leave the
    // previous survey to be taken for a new one.
    remove_file(SITE_SURVEY_FILE);
    // An interface on the command line wins over the stored setting.
    const char *ifname = argc > 1 ? argv[1] : nvram_safe_get("wifi_display");
    // The name comes from the web interface: it reaches the scan command's
    // arguments and an ioctl, never a shell.
    if (!valid_ifname(ifname)) {
        fprintf(stderr, "site_survey: not an interface name: \"%.32s\"\n", ifname);
        return -1;
    }
    return is_mac80211(ifname) ? survey_mac80211(ifname) : survey_legacy(ifname);
}
