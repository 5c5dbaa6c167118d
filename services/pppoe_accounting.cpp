// The PPPoE server's accounting commands, run by its connection scripts:
// the list of connected clients "/tmp/pppoe_connected" (pppd process id,
// interface, client address, peer name; separated by tabs) and the per-peer
// totals "/tmp/pppoe_peer.db" (peer name, connected seconds, bytes sent,
// bytes received; separated by two tabs). Names and ids are compared as
// whole fields; each list is edited under its lock.
#include <string>
#include <string_view>

#include "platform/utils/log.h"
#include "services/ppp_servers.h"
#include "services/pppoeserver.h"
#include "services/vpn.h"

namespace {

bool usable_args(int argc, char **argv, int count, const char *what) {
    if (argc < count + 1) {
        vl_loginfo(PPPOESERVER_LOG, "%s: needs %d arguments", what, count);
        return false;
    }
    for (int i = 1; i <= count; ++i)
        if (!ppp_server_list_word(argv[i], true)) {
            vl_loginfo(PPPOESERVER_LOG, "%s: an argument is empty or holds control characters: not recorded", what);
            return false;
        }
    return true;
}

std::string field(std::string_view line, int idx) { return ppp_server_field(line, idx, "\t"); }

// True when one of the line's words (separated by blanks or tabs) is word.
bool holds_word(std::string_view line, const std::string &word) {
    for (int i = 0;; ++i) {
        std::string w = ppp_server_field(line, i, " \t");
        if (w.empty()) return false;
        if (w == word) return true;
    }
}

}  // namespace

int addpppoeconnected_main(int argc, char **argv) {
    if (!usable_args(argc, argv, 4, "addpppoeconnected")) return 1;
    std::string line = std::string(argv[1]) + "\t" + argv[2] + "\t" + argv[3] + "\t" + argv[4];
    return ppp_server_replace_lines(PPPOE_CONNECTED, [](std::string_view) { return false; }, line) == 0 ? 0 : 1;
}

int delpppoeconnected_main(int argc, char **argv) {
    if (!usable_args(argc, argv, 2, "delpppoeconnected")) return 1;
    const std::string pid = argv[1], peer = argv[2];
    int rc = ppp_server_replace_lines(PPPOE_CONNECTED, [&](std::string_view l) { return field(l, 0) == pid; }, "");
    rc |= ppp_server_replace_lines(PPPOE_UPTIME, [&](std::string_view l) { return holds_word(l, peer); }, "");
    return rc == 0 ? 0 : 1;
}

int addpppoetime_main(int argc, char **argv) {
    if (!usable_args(argc, argv, 4, "addpppoetime")) return 1;
    for (int i = 2; i <= 4; ++i)
        if (!ppp_server_counter(argv[i])) {
            vl_loginfo(PPPOESERVER_LOG, "addpppoetime: a total is no number: not recorded");
            return 1;
        }
    const std::string peer = argv[1];
    std::string line = peer + "\t\t" + argv[2] + "\t\t" + argv[3] + "\t\t" + argv[4];
    int rc = ppp_server_replace_lines(PPPOE_PEER_DB, [&](std::string_view l) { return field(l, 0) == peer; }, line);
    return rc == 0 ? 0 : 1;
}
