// The one lock around rewrites of the system account files ("/etc/passwd"
// and "/etc/group", links to "/tmp/etc"): the account writer of the boot and
// the file-sharing servers that add their accounts take it, so no rewrite
// runs while another one is adding to the file.
#pragma once

constexpr const char *ACCOUNTS_LOCK_FILE = "/tmp/.accounts_lock";
constexpr int ACCOUNTS_LOCK_WAIT_SECONDS = 10;

// Takes the lock, waiting at most ACCOUNTS_LOCK_WAIT_SECONDS; the held
// descriptor, or -1 when it was not taken (logged under facility "accounts":
// the caller goes on without it, as a firewall build does).
int lock_accounts();
// Releases what lock_accounts gave (-1 is fine).
void unlock_accounts(int fd);
