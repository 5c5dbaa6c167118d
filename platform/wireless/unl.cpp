/*
 * Carries generic netlink requests to the kernel, or answers them from a recorded file when
 * VELMAR_NL80211_REPLAY names one. unl_genl_init() settles which: replay opens no socket, and
 * unl_request() then feeds the recorded messages to the same kind of handler. The order is init,
 * then a message from unl_genl_msg() for each unl_request(), which consumes it, and unl_free() at
 * the end.
 */
#include "platform/wireless/unl.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/utils/files.h"

namespace {

struct Answer {
    int request, reply;
};
const Answer ANSWERS[] = {
    {NL80211_CMD_GET_SCAN, NL80211_CMD_NEW_SCAN_RESULTS},
    {NL80211_CMD_GET_SURVEY, NL80211_CMD_NEW_SURVEY_RESULTS},
};

int reply_command(int request) {
    for (const Answer &a : ANSWERS)
        if (a.request == request) return a.reply;
    return request;
}

int replay_request(const std::string &path, nl_msg *request, int (*handler)(nl_msg *, void *), void *arg) {
    const auto *req = static_cast<genlmsghdr *>(nlmsg_data(nlmsg_hdr(request)));
    const int want = reply_command(req->cmd);
    const std::optional<std::string> recorded = read_file(path.c_str());
    // An unreadable recording is a failure, but an empty one succeeds without a call of the
    // handler.
    if (!recorded) return -1;
    // The file is copied to aligned memory: netlink headers are read in place.
    std::string buf(recorded->size() + NLMSG_ALIGNTO, '\0');
    // Rounds the address up to a multiple of 4: one ending in 5 moves to 8. The extra
    // NLMSG_ALIGNTO bytes in buf leave room for this shift.
    auto *base = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(buf.data()) + NLMSG_ALIGNTO - 1) &
                                          ~static_cast<uintptr_t>(NLMSG_ALIGNTO - 1));
    recorded->copy(base, recorded->size());
    int left = static_cast<int>(recorded->size());
    // nlmsg_ok ends the walk at a message cut short by the end of the file.
    for (auto *hdr = reinterpret_cast<nlmsghdr *>(base); nlmsg_ok(hdr, left); hdr = nlmsg_next(hdr, &left)) {
        // A message too short for the generic header has no command to read, so this test comes
        // before the next.
        if (hdr->nlmsg_len < NLMSG_LENGTH(GENL_HDRLEN)) continue;
        if (static_cast<genlmsghdr *>(nlmsg_data(hdr))->cmd != want) continue;
        // The handler gets a copy that is freed right after it returns, so it must not keep
        // pointers into the message.
        nl_msg *msg = nlmsg_convert(hdr);
        if (!msg) return -1;
        const int verdict = handler(msg, arg);
        nlmsg_free(msg);
        // Only NL_STOP ends the replay early; other verdicts go on to the next message.
        if (verdict == NL_STOP) break;
    }
    return 0;
}

}  // namespace

int unl_genl_init(unl *u, const char *family) {
    // An empty variable counts as unset. In replay the family is not resolved.
    if (const char *replay = getenv("VELMAR_NL80211_REPLAY"); replay && *replay) {
        u->replay = replay;
        return 0;
    }
    u->sock = nl_socket_alloc();
    if (!u->sock) return -1;
    if (genl_connect(u->sock) < 0 || (u->family_id = genl_ctrl_resolve(u->sock, family)) < 0) {
        unl_free(u);
        return -1;
    }
    return 0;
}

// The caller owns the message until it is passed to unl_request(); null means it could not be
// built.
nl_msg *unl_genl_msg(unl *u, int cmd, bool dump) {
    nl_msg *msg = nlmsg_alloc();
    if (!msg) return nullptr;
    if (!genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, u->family_id, 0, dump ? NLM_F_DUMP : 0,
                     static_cast<uint8_t>(cmd), 0)) {
        nlmsg_free(msg);
        return nullptr;
    }
    return msg;
}

int unl_request(unl *u, nl_msg *msg, int (*handler)(nl_msg *, void *), void *arg) {
    int result = -1;
    if (!u->replay.empty()) {
        result = replay_request(u->replay, msg, handler, arg);
    } else if (u->sock && nl_socket_modify_cb(u->sock, NL_CB_VALID, NL_CB_CUSTOM, handler, arg) == 0 &&
               nl_send_auto(u->sock, msg) >= 0) {
        // The handler runs inside this call, so arg must stay valid until it returns.
        result = nl_recvmsgs_default(u->sock) < 0 ? -1 : 0;
    }
    // The message is freed on success and failure alike; the caller must not use or free it
    // afterwards.
    nlmsg_free(msg);
    return result;
}

void unl_free(unl *u) {
    if (u->sock) nl_socket_free(u->sock);
    // Clearing the pointer makes a second call do nothing, as when a caller frees after a failed
    // init.
    u->sock = nullptr;
}
