// A small generic-netlink request layer: one socket bound to a family, a
// request message, and its answers handed one by one to a callback.
//
// Replay: when the environment names a file in VELMAR_NL80211_REPLAY, no
// socket is opened; a request is answered with the messages of that file
// whose generic-netlink command is the kernel's answer to it (a scan dump by
// NL80211_CMD_NEW_SCAN_RESULTS, a survey dump by
// NL80211_CMD_NEW_SURVEY_RESULTS, anything else by the command itself). The
// file holds netlink messages as the kernel sends them, one after the other
// (each padded to 4 bytes). Tests record the kernel's answers that way so the
// decoding runs on a machine without a wireless stack.
#pragma once

#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <string>

struct unl {
    nl_sock *sock = nullptr;
    int family_id = 0;
    std::string replay;  // the file of recorded answers, or empty
};

// Binds u to the generic-netlink family; 0 on success, -1 otherwise.
int unl_genl_init(unl *u, const char *family);
// A request of command cmd (a dump when dump is set), to be filled with
// attributes; null on failure.
nl_msg *unl_genl_msg(unl *u, int cmd, bool dump);
// Sends msg (and frees it) and calls handler for every answer; 0 when the
// exchange completed, -1 otherwise.
int unl_request(unl *u, nl_msg *msg, int (*handler)(nl_msg *, void *), void *arg);
void unl_free(unl *u);
