// The PPTP server's accounting, run by its connection scripts: the list of
// connected clients "/tmp/pptp_connected" (pppd process id, interface,
// client address, ipparam, peer name) and the per-peer totals
// "/tmp/pptp_peer.db" (peer name, connected seconds, KiB sent, KiB
// received), fields separated by single blanks. Names are compared as whole
// fields; each list is edited under its lock.
#include <cinttypes>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/ppp_servers.h"
#include "services/pptpd.h"

namespace {

// Zero defaults matter: a peer without a line in the database starts counting from here.
struct Totals {
    uint64_t seconds = 0, kib_sent = 0, kib_received = 0;
};

// The check comes before std::stoull, which throws on text that is no number. A damaged field in
// the database thus counts as zero instead of ending the command.
uint64_t number_or_zero(std::string_view text) {
    return ppp_server_counter(text) ? std::stoull(std::string(text)) : 0;
}

std::string first_field(std::string_view line) { return ppp_server_field(line, 0, " "); }

}  // namespace

// Words after the fifth are ignored. Returns 0 only when the list was updated.
int pptpd_connected(int argc, char **args) {
    if (argc < 5) {
        vl_loginfo(PPTPD_LOG, "connected: needs pid, interface, address, ipparam and peer");
        return 1;
    }
    std::vector<std::string> fields(args, args + 5);
    // Fields are parted by single blanks, so a blank inside one would shift those after it.
    for (const std::string &f : fields)
        if (!ppp_server_list_word(f)) {
            vl_loginfo(PPTPD_LOG, "connected: a value holds blanks or control characters: not listed");
            return 1;
        }
    std::string line = fields[0];
    for (size_t i = 1; i < fields.size(); ++i) line += " " + fields[i];
    // The predicate matches no line, so existing entries stay and the new one is added.
    return ppp_server_replace_lines(PPTP_CONNECTED, [](std::string_view) { return false; }, line) == 0 ? 0 : 1;
}

// Two independent steps: the client leaves the connected list first, then its usage is added. A
// bad peer name or count therefore still clears the list entry, and the return value speaks only
// for the totals.
int pptpd_disconnected(int argc, char **args) {
    if (argc < 5) {
        vl_loginfo(PPTPD_LOG, "disconnected: needs pid, peer, seconds, bytes sent and bytes received");
        return 1;
    }
    const std::string pid = args[0], peer = args[1];
    if (ppp_server_list_word(pid))
        ppp_server_replace_lines(PPTP_CONNECTED, [&](std::string_view l) { return first_field(l) == pid; }, "");
    if (!ppp_server_list_word(peer)) {
        vl_loginfo(PPTPD_LOG, "disconnected: the peer name holds blanks or control characters: not counted");
        return 1;
    }
    // All three are checked before any conversion, so a connection is counted whole or not at all.
    for (int i = 2; i < 5; ++i)
        if (!ppp_server_counter(args[i])) {
            vl_loginfo(PPTPD_LOG, "disconnected: a byte or time count is no number: not counted");
            return 1;
        }
    const uint64_t seconds = std::stoull(args[2]), sent = std::stoull(args[3]), received = std::stoull(args[4]);
    // The callback gets the present lines and returns the file's whole new text. Other peers'
    // lines are copied unchanged and this peer's line moves to the end.
    int rc = ppp_server_edit_list(PPTP_PEER_DB, [&](const std::vector<std::string> &lines) {
        Totals t;
        std::string kept;
        for (const std::string &line : lines) {
            if (first_field(line) != peer) {
                kept += line + "\n";
                continue;
            }
            t = {number_or_zero(ppp_server_field(line, 1, " ")), number_or_zero(ppp_server_field(line, 2, " ")),
                 number_or_zero(ppp_server_field(line, 3, " "))};
        }
        t.seconds += seconds;
        // Bytes are cut to whole KiB per connection. "bob 100 5 7" plus 60 seconds, 10240 bytes
        // sent and 2047 received becomes "bob 160 15 8".
        t.kib_sent += sent / 1024;
        t.kib_received += received / 1024;
        return kept + vl_sprintf("%s %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", peer.c_str(), t.seconds, t.kib_sent,
                                 t.kib_received);
    });
    return rc == 0 ? 0 : 1;
}
