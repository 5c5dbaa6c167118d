/*
 * Sends one nl80211 dump request on a socket of its own and passes each reply message that parses
 * to the caller's function. The socket and the message are freed by their destructors on every
 * return path. The call blocks until the replies are read, so the callback runs before
 * nl80211_dump returns.
 */
#include "platform/wireless/nl80211_request.h"

#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

namespace wireless_internal {

namespace {

// The attributes point into msg, so the callback must copy whatever it wants to keep.
int on_valid(nl_msg *msg, void *arg) {
    auto *answer = static_cast<const Nl80211Answer *>(arg);
    auto *gnlh = static_cast<genlmsghdr *>(nlmsg_data(nlmsg_hdr(msg)));
    nlattr *attrs[NL80211_ATTR_MAX + 1];
    if (nla_parse(attrs, NL80211_ATTR_MAX, genlmsg_attrdata(gnlh, 0), genlmsg_attrlen(gnlh, 0), nullptr) == 0)
        (*answer)(attrs);
    return NL_SKIP;
}

struct Socket {
    nl_sock *sock = nl_socket_alloc();
    ~Socket() {
        if (sock) nl_socket_free(sock);
    }
};

struct Message {
    nl_msg *msg = nlmsg_alloc();
    ~Message() {
        if (msg) nlmsg_free(msg);
    }
};

}  // namespace

int nl80211_dump(int cmd, int ifindex, bool split, const Nl80211Answer &answer) {
    Socket s;
    if (!s.sock || genl_connect(s.sock) < 0) return -1;
    const int family = genl_ctrl_resolve(s.sock, "nl80211");
    if (family < 0) return -1;
    Message m;
    if (!m.msg || !genlmsg_put(m.msg, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, static_cast<uint8_t>(cmd), 0))
        return -1;
    if (ifindex > 0 && nla_put_u32(m.msg, NL80211_ATTR_IFINDEX, static_cast<uint32_t>(ifindex)) < 0) return -1;
    if (split && nla_put_flag(m.msg, NL80211_ATTR_SPLIT_WIPHY_DUMP) < 0) return -1;
    // libnl keeps only the address of answer, which stays valid because the replies are received
    // before this function returns.
    if (nl_socket_modify_cb(s.sock, NL_CB_VALID, NL_CB_CUSTOM, on_valid, const_cast<Nl80211Answer *>(&answer)) < 0)
        return -1;
    if (nl_send_auto(s.sock, m.msg) < 0) return -1;
    return nl_recvmsgs_default(s.sock) < 0 ? -1 : 0;
}

}  // namespace wireless_internal
