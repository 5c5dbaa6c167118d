// What the PPTP and PPPoE servers share: the flash copy of their peer
// databases, the edits of the accounting lists their connection scripts keep,
// and the script lines that apply a RADIUS server's traffic limits.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The flash file system can take the peer database copies: a file system
// is mounted on /jffs. (USB storage set up to be mounted there counts once
// it is mounted; the root flash under an unmounted /jffs is never written.)
bool ppp_server_flash_usable();
// Copies the database file `from` to `to` (replaced whole, mode 0644); the
// folder of `to` is made (mode 0700) when missing. Nothing when `from` is
// missing, is a link or belongs to another user.
void ppp_server_copy_peer_db(const char *from, const char *to);

// Rewrites the list file at path under its lock ("PATH.lock"): rewrite gets
// the file's lines (a file that is a link or another user's reads as none)
// and gives the new text, which replaces the file whole (a new file beside
// it, renamed over it; mode 0644). 0 on success.
int ppp_server_edit_list(const char *path,
                         const std::function<std::string(const std::vector<std::string> &lines)> &rewrite);
// The common edit: the lines for which drop(line) is true are left out, then
// `append` (one line, when not empty) is added.
int ppp_server_replace_lines(const char *path, const std::function<bool(std::string_view line)> &drop,
                             std::string_view append);
// Field idx (from 0) of a list line whose fields are separated by runs of
// the characters of delims; "" when the line has fewer.
std::string ppp_server_field(std::string_view line, int idx, const char *delims);
// True when a peer name or argument can be one field of a list line: not
// empty, no control character (tab and line break included), and no blank
// unless blanks_allowed (lists whose fields are separated by tabs).
bool ppp_server_list_word(std::string_view word, bool blanks_allowed = false);
// A byte or time count: 1 to 18 decimal digits (sums of two stay in range).
bool ppp_server_counter(std::string_view text);

// Values of the RADIUS client files of pppd's RADIUS plug-in: a server is
// an IPv4 address or a host name; a shared key 1 to 48 printable characters
// without blanks (the plug-in reads its servers file word by word and takes
// no longer key).
bool ppp_server_radius_host(std::string_view host);
bool ppp_server_radius_key(std::string_view key);

// The up-script lines that read the connection's limits from the RADIUS
// attributes pppd's radattr plug-in wrote ("/var/run/radattr.$1": upstream
// RP-Upstream-Speed-Limit, downstream RP-Downstream-Speed-Limit, kbit/s, the
// second word of the line naming the attribute, names matched without regard
// to case) and, for each positive limit, replace the interface's queueing
// discipline of that kind: an ingress policer for the upstream, a root token
// bucket filter for the downstream. The values stay shell variables, quoted
// and tested as numbers, so the attributes file never becomes script text.
std::string ppp_server_radius_limit_lines();
