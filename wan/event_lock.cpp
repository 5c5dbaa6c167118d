#include "wan/event_lock.h"

#include <cerrno>
#include <cstring>

#include "platform/utils/file_lock.h"
#include "platform/utils/log.h"

namespace wan {

namespace {

constexpr const char *WAN_LOCK_FILE = "/tmp/.wan_lock";
// Longer than one completion takes when nothing hangs: that includes waiting
// for the firewall lock (10 s) and stopping a few daemons (2 s each).
constexpr int WAN_LOCK_WAIT_SECONDS = 30;

int lock_fd = -1;
int lock_depth = 0;

void take() {
    lock_fd = lock_file_wait_turn(WAN_LOCK_FILE, WAN_LOCK_WAIT_SECONDS);
    if (lock_fd >= 0) {
        lock_file_mark_holder(lock_fd);
    } else if (errno == EWOULDBLOCK) {
        vl_loginfo("wan", "WAN event lock %s held by one event for %d seconds, going on without it", WAN_LOCK_FILE,
                   WAN_LOCK_WAIT_SECONDS);
    } else {
        vl_loginfo("wan", "cannot use the WAN event lock %s: %s, going on without it", WAN_LOCK_FILE,
                   strerror(errno));
    }
}

void give_back() {
    unlock_file(lock_fd);
    lock_fd = -1;
}

}  // namespace

WanEventTurn::WanEventTurn() {
    if (lock_depth++ == 0)
        take();
}

WanEventTurn::~WanEventTurn() {
    if (--lock_depth == 0)
        give_back();
}

WanEventPause::WanEventPause() : depth_(lock_depth) {
    if (depth_ > 0)
        give_back();
    lock_depth = 0;
}

WanEventPause::~WanEventPause() {
    lock_depth = depth_;
    if (depth_ > 0)
        take();
}

}  // namespace wan
