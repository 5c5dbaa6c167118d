/*
 * Reads, copies and edits the small text files of the PPTP and PPPoE servers, and checks the
 * fields and RADIUS values that go into such files. Copies and edits both read through read_own
 * and write through write_file_atomic, so they share one rule on whose files are accepted.
 * ppp_server_replace_lines is built on ppp_server_edit_list, which does the locking. The RADIUS
 * limit lines are returned as text for a script and run nothing here.
 */
#include "services/ppp_servers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/utils/file_lock.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/jffs.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace {

constexpr int LOCK_WAIT_SECONDS = 10;

// The file's content when it is ours to read: never through a link, from a
// second name of a file or from another user's file (in /tmp anyone may have
// put one there). nullopt when it is missing or not ours.
std::optional<std::string> read_own(const char *path) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO at this path from
    // blocking it. The remaining checks use fstat on the open descriptor, so the file checked is
    // the file read.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) vl_loginfo("pppd", "%s is not the system's own file: not read", path);
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == geteuid() || st.st_uid == 0)) {
        // Set before reading, so an empty file gives "" and not nullopt; an empty database is
        // still copied.
        text.emplace();
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text->append(buf, static_cast<size_t>(n));
    } else {
        vl_loginfo("pppd", "%s is not the system's own file: not read", path);
    }
    close(fd);
    return text;
}

// "/jffs/a/b" gives "/jffs/a". The path needs a slash: without one the whole string comes back.
std::string folder_of(const char *path) {
    std::string p = path;
    return p.substr(0, p.rfind('/'));
}

}  // namespace

bool ppp_server_flash_usable() { return jffs_mounted(); }

void ppp_server_copy_peer_db(const char *from, const char *to) {
    std::optional<std::string> text = read_own(from);
    if (!text) return;
    mkdir_p(folder_of(to).c_str(), 0700);
    if (write_file_atomic(to, *text, 0644) != 0) vl_loginfo("pppd", "cannot write %s", to);
}

int ppp_server_edit_list(const char *path,
                         const std::function<std::string(const std::vector<std::string> &)> &rewrite) {
    // The lock is a file of its own because the list is replaced by a rename; a lock on the list
    // would stay with the old file.
    const std::string lock_path = std::string(path) + ".lock";
    int lock = lock_file_wait(lock_path.c_str(), LOCK_WAIT_SECONDS);
    if (lock < 0) vl_loginfo("pppd", "%s stays locked: edited without the lock", path);
    int rc = write_file_atomic(path, rewrite(foreach_words(read_own(path).value_or(""), "\n")), 0644);
    unlock_file(lock);
    return rc;
}

int ppp_server_replace_lines(const char *path, const std::function<bool(std::string_view)> &drop,
                             std::string_view append) {
    // Dropping a peer's old line and appending its new one moves that peer to the end of the list.
    // Line breaks are added back here, as the split removed them.
    return ppp_server_edit_list(path, [&](const std::vector<std::string> &lines) {
        std::string kept;
        for (const std::string &line : lines)
            if (!drop(line)) kept += line + "\n";
        if (!append.empty()) kept.append(append).append("\n");
        return kept;
    });
}

// With a tab as delimiter, field 1 of "a\t\tb" is "b". Callers can walk the fields until "" comes
// back.
std::string ppp_server_field(std::string_view line, int idx, const char *delims) {
    return getentrybyidx_d(line, idx, delims).value_or("");
}

bool ppp_server_list_word(std::string_view word, bool blanks_allowed) {
    if (word.empty()) return false;
    for (unsigned char c : word)
        if (c < 0x20 || c == 0x7f || (c == ' ' && !blanks_allowed)) return false;
    return true;
}

// Two 18-digit counts add up to less than 2 * 10^18, well within a signed 64-bit number. Signs and
// blanks are refused too.
bool ppp_server_counter(std::string_view text) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool ppp_server_radius_host(std::string_view host) { return sv_valid_ipaddr(host) || valid_hostname(host); }

bool ppp_server_radius_key(std::string_view key) { return key.size() <= 48 && ppp_server_list_word(key); }

std::string ppp_server_radius_limit_lines() {
    // A missing limit counts as 0, and one that is no number makes the test fail with its message
    // hidden, so both skip their block. The old discipline is deleted first because adding a
    // second one of that kind would fail.
    return "IN=$(awk 'tolower($0) ~ /rp-upstream-speed-limit/ { print $2; exit }' \"/var/run/radattr.$1\" "
           "2>/dev/null)\n"
           "OUT=$(awk 'tolower($0) ~ /rp-downstream-speed-limit/ { print $2; exit }' \"/var/run/radattr.$1\" "
           "2>/dev/null)\n"
           "if [ \"${IN:-0}\" -gt 0 ] 2>/dev/null; then\n"
           "\ttc qdisc del dev \"$1\" ingress\n"
           "\ttc qdisc add dev \"$1\" handle ffff: ingress\n"
           "\ttc filter add dev \"$1\" parent ffff: protocol ip prio 50 u32 match ip src 0.0.0.0/0 "
           "police rate \"$IN\"kbit burst \"$IN\"kbit drop flowid :1\n"
           "fi\n"
           "if [ \"${OUT:-0}\" -gt 0 ] 2>/dev/null; then\n"
           "\ttc qdisc del root dev \"$1\"\n"
           "\ttc qdisc add dev \"$1\" root tbf rate \"$OUT\"kbit latency 50ms burst \"$OUT\"kbit\n"
           "fi\n";
}
