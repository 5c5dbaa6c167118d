/*
 * Takes and releases the lock for account file rewrites; a failed wait is logged with a reason
 * chosen from the errno that lock_file_wait leaves.
 */
#include "platform/utils/account_lock.h"

#include <cerrno>

#include "platform/utils/file_lock.h"
#include "platform/utils/log.h"

int lock_accounts() {
    int fd = lock_file_wait(ACCOUNTS_LOCK_FILE, ACCOUNTS_LOCK_WAIT_SECONDS);
    if (fd < 0)
        vl_loginfo("accounts", "account lock %s not taken (%s); going on without it", ACCOUNTS_LOCK_FILE,
                   errno == EWOULDBLOCK ? "another rewrite keeps it" : "cannot use the file");
    return fd;
}

void unlock_accounts(int fd) {
    if (fd >= 0) unlock_file(fd);
}
