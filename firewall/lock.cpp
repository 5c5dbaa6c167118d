// The firewall lock. A flock on "/tmp/.fw_lock": the kernel gives it back
// when the holder exits, so a crashed run never leaves it taken, and the
// file is never deleted (deleting it would let a newcomer lock a fresh file
// while a waiter still holds the old one).
#include "firewall/firewall.h"
#include "platform/utils/file_lock.h"
#include "platform/utils/log.h"

namespace {

constexpr const char *FW_LOCK_FILE = "/tmp/.fw_lock";
constexpr int FW_LOCK_WAIT_SECONDS = 10;

int lock_fd = -1;
int lock_depth = 0;  // filtersync toggles rules while it may hold the lock

}  // namespace

void firewall_lock() {
    if (lock_depth++ > 0)
        return;
    lock_fd = lock_file_wait(FW_LOCK_FILE, FW_LOCK_WAIT_SECONDS);
    if (lock_fd < 0) {
        vl_loginfo("firewall", "firewall lock still held after %d seconds, going on without it",
                   FW_LOCK_WAIT_SECONDS);
        return;
    }
    lock_file_mark(lock_fd, "L");
}

void firewall_unlock() {
    if (lock_depth == 0 || --lock_depth > 0)
        return;
    unlock_file(lock_fd);
    lock_fd = -1;
}
