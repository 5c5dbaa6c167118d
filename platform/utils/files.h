// Files: existence tests, whole-file writes, kernel-file writers.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

bool f_exists(const char *path);
bool ifexists(const char *ifname);  // a network interface of that name exists

// Writes content as the whole file: a temporary file in the same folder is
// created exclusively with `mode`, written, synced and renamed over path, so
// readers see the old or the new file, never half of one (the process umask
// applies to mode, as for any new file). 0 on success.
int write_file_atomic(const char *path, std::string_view content, mode_t mode = 0644);
// A start that could not do its job says so where the router's owner looks:
// one log line under facility, "WHAT: cannot OPERATION PATH: REASON" with the
// system's reason (errno), and "PATH: REASON" on standard error. errno is
// kept.
void log_file_failure(const char *facility, const char *what, const char *operation, const char *path);
// write_file_atomic, and log_file_failure ("write") when it fails. 0 on success.
int write_file_or_log(const char *facility, const char *what, const char *path, std::string_view content,
                      mode_t mode = 0644);
std::optional<std::string> read_file(const char *path);
// Writes text into path in place (kernel attribute files, small status
// files), creating it with mode 0644 when missing; never through a link or
// into another user's file (open_own_file). 0 on success, -1 otherwise.
int writestr(const char *path, std::string_view text);
// mkdir -p with mode for the directories it creates; 0 on success. In a
// shared folder (one others may write, as /tmp) a name that exists already
// but belongs to another user (a folder or link planted there) is renamed
// aside with a log line and a folder of our own made in its place.
int mkdir_p(const char *path, mode_t mode = 0755);

// Kernel files: writeproc(path, text) writes the text in one write to an
// existing file (never creates one); the others under /proc/sys/ and
// /proc/sys/net/ (a name holding ".." is refused). 0 on success, -1 otherwise,
// nothing printed.
int writeproc(const char *path, const char *text);
int writeprocsys(const char *name, const char *text);
int writeprocsysnet(const char *name, const char *text);
int writevaproc(const char *text, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
