// Pieces shared by the settings store's own files (not for callers of nvram.h).
//
// The running store is an LMDB environment in the run directory with three
// named databases:
//   "settings"  key -> value of every setting
//   "states"    key -> value recorded for it by nvram_states
//   "meta"      "filled" -> "1" once the store was filled from the image (or
//               there was none); missing while the image could not be read
// The process keeps one handle, opened on first use; a forked child never uses
// its parent's handle (LMDB handles must not cross fork) but opens its own.
#pragma once

#include <lmdb.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"

namespace nvram_internal {

struct Store {
    MDB_env *env = nullptr;
    bool writable = false;
    MDB_dbi settings = 0;
    MDB_dbi states = 0;
    MDB_dbi meta = 0;
    MDB_txn *reader = nullptr;     // read-only transaction, reset between reads
    bool readers_checked = false;  // reader slots of dead processes cleared
};

// Directories, from the environment overrides or the router's paths.
std::string run_dir();    // NVRAM_RUNDIR or "/tmp/nvram"
std::string flash_dir();  // NVRAM_FLASHDIR or "/etc/nvram"
std::string image_path(); // the persistent image inside flash_dir()

// The process's store, opened on first use; null when it cannot be opened
// (the reason is recorded for nvram_last_error). Writes need a writable
// handle: a read-only one is reopened.
Store *store();
Store *writable_store();
// Whether the store was filled from the persistent image (or found none);
// false also when the store cannot be read. mark_filled() records that the
// image no longer needs loading (after a commit replaced it): 0, or -1.
bool store_filled(Store &s);
int mark_filled(Store &s);
// For commands that only read: opens the store read-only, which is cheaper
// to start (no write buffers, one file less); a store that still has to be
// filled from the image is opened writable. 0, or -1 with the reason recorded.
int open_for_reading();
// Changes whenever a new handle is opened, so that what was read through an
// older handle (another directory, the parent before fork) is not trusted.
unsigned store_generation();

// nvram_get, telling a failure (*failed set, reason recorded) from an
// absent key.
const char *read_setting(const char *name, int *failed);

// A read snapshot in the shared read-only transaction; end_read() releases
// it. Null on failure (reason recorded).
MDB_txn *begin_read(Store &s);
void end_read(Store &s);

// A write transaction function returns 0 to commit, an LMDB error to abort
// with that error, or NOTHING_TO_WRITE to abort without error.
constexpr int NOTHING_TO_WRITE = -1;

int begin_write(Store &s, MDB_txn **txn, const char *what);
// Commits or aborts txn after the function returned rc: 0 when done, 1 when
// the map was grown and the whole transaction must run again, -1 on failure.
int end_write(Store &s, MDB_txn *txn, int rc, const char *what);

// Runs fn(txn) in one write transaction (again from scratch if the map had to
// grow). 0 on success, -1 on failure with the reason recorded; `what` names
// the operation in that reason.
template <typename Fn>
int write_txn(Store &s, const char *what, Fn &&fn) {
    for (;;) {
        MDB_txn *txn = nullptr;
        if (begin_write(s, &txn, what) != 0) return -1;
        int done = end_write(s, txn, fn(txn), what);
        if (done <= 0) return done;
    }
}

// Calls fn(key, value) for every entry of db in key order; returns the LMDB
// result of the walk.
template <typename Fn>
int for_each_entry(MDB_txn *txn, MDB_dbi db, Fn &&fn) {
    MDB_cursor *cursor = nullptr;
    int rc = mdb_cursor_open(txn, db, &cursor);
    if (rc != 0) return rc;
    MDB_val key, value;
    for (rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
        fn(std::string_view(static_cast<const char *>(key.mv_data), key.mv_size),
           std::string_view(static_cast<const char *>(value.mv_data), value.mv_size));
    }
    mdb_cursor_close(cursor);
    return rc == MDB_NOTFOUND ? 0 : rc;
}

inline MDB_val as_val(std::string_view text) {
    return MDB_val{text.size(), const_cast<char *>(text.data())};
}
inline std::string_view as_view(const MDB_val &val) {
    return std::string_view(static_cast<const char *>(val.mv_data), val.mv_size);
}

// Records the reason of a failure for nvram_last_error(); returns -1.
int fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The store's rules for keys and values: "" when acceptable, else the reason.
const char *check_key(std::string_view key);
const char *check_value(std::string_view value);
// A key as shown in messages: quoted, control characters escaped, long keys cut.
std::string quote_key(std::string_view key);

// A key built printf-style into buffer; null when it would be longer than
// any key the store accepts.
using KeyBuffer = char[NVRAM_MAX_KEY + 2];
const char *format_key(KeyBuffer &buffer, const char *fmt, va_list args);

// Calls fn(word) for each blank-separated word of list.
template <typename Fn>
void for_each_word(std::string_view list, Fn &&fn) {
    constexpr std::string_view BLANKS = " \t\n";
    size_t start = list.find_first_not_of(BLANKS);
    while (start != std::string_view::npos) {
        size_t end = list.find_first_of(BLANKS, start);
        fn(list.substr(start, end - start));
        start = end == std::string_view::npos ? end : list.find_first_not_of(BLANKS, end);
    }
}

// Replaces path by a new file holding content: a temporary file created with
// O_EXCL and `mode` in the same directory, synced, renamed over path, and
// the directory synced. 0 on success, -1 with the reason recorded.
int replace_file(const std::string &path, std::string_view content, mode_t mode);

// Writes all of data to fd, again after a short write or EINTR; false
// when the write fails (errno tells why).
bool write_all(int fd, std::string_view data);

// Reads the whole file into out: 0, or -1 with errno set (ENOENT: missing).
int read_file(const std::string &path, std::string &out);

// Creates dir (mode 0700) when it is missing and its parent exists.
int ensure_dir(const std::string &dir, const char *what);

// Calls fn(key, value) for every setting in key order, all from one read
// snapshot. 0, or -1 with the reason recorded.
template <typename Fn>
int each_setting(Fn &&fn) {
    Store *s = store();
    if (!s) return -1;
    MDB_txn *txn = begin_read(*s);
    if (!txn) return -1;
    int rc = for_each_entry(txn, s->settings, fn);
    end_read(*s);
    return rc == 0 ? 0 : fail("cannot list the settings: %s", mdb_strerror(rc));
}

}  // namespace nvram_internal
