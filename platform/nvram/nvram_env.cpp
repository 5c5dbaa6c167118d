// The process's handle on the running store: opening it (and filling an
// empty store from the persistent image), the shared read transaction, write
// transactions with map growth, and the fork and exit rules.
//
// The store runs with MDB_NOSYNC: it lives in RAM ("/tmp") on the router, and
// a killed process cannot lose a committed write (it is in the page cache),
// so syncing buys nothing; nvram_commit() is what makes settings durable.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_image.h"
#include "platform/nvram/nvram_internal.h"
#include "platform/utils/log.h"

namespace nvram_internal {

namespace {

constexpr size_t INITIAL_MAP_SIZE = size_t{64} << 20;  // doubled whenever it fills up
constexpr unsigned MAX_READERS = 510;  // one slot per process that reads
constexpr std::string_view FILLED = "filled";
constexpr const char *LOG_FACILITY = "nvram";

struct NamedDatabase {
    const char *name;
    MDB_dbi Store::*handle;
};
constexpr NamedDatabase DATABASES[] = {
    {"settings", &Store::settings},
    {"states", &Store::states},
    {"meta", &Store::meta},
};

// Plain storage, constant-initialised: nothing runs at program start.
Store current;
bool is_open;
unsigned generation = 1;
bool hooks_installed;

std::string dir_from_env(const char *variable, const char *fallback) {
    const char *value = getenv(variable);
    return value && *value ? value : fallback;
}

// LMDB handles must not be used across fork: the child drops its parent's
// handle untouched (the memory and files stay as inherited) and opens its own
// on its next operation.
void forget_handle_in_child() {
    current = Store{};
    is_open = false;
    ++generation;
}

// A normal exit frees this process's reader slot; the slots of killed
// processes are reclaimed by mdb_reader_check.
void release_reader_at_exit() {
    if (current.reader) mdb_txn_abort(current.reader);
    current.reader = nullptr;
}

void install_hooks() {
    if (hooks_installed) return;
    hooks_installed = true;
    pthread_atfork(nullptr, nullptr, forget_handle_in_child);
    atexit(release_reader_at_exit);
}

void warn(const std::string &line) {
    std::string text = "nvram: " + line + "\n";
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

int open_databases(MDB_txn *txn, unsigned flags, Store &s) {
    for (const NamedDatabase &db : DATABASES) {
        int rc = mdb_dbi_open(txn, db.name, flags, &(s.*db.handle));
        if (rc != 0) return rc;
    }
    return 0;
}

bool is_filled(MDB_txn *txn, const Store &s) {
    MDB_val key = as_val(FILLED), value;
    return mdb_get(txn, s.meta, &key, &value) == 0;
}

// A damaged image is moved aside rather than left for the next commit to
// overwrite, so that what it still holds can be recovered by hand.
void set_aside(const std::string &path, const char *why) {
    std::string aside = path + ".damaged";
    bool kept = rename(path.c_str(), aside.c_str()) == 0;
    warn(path + ": " + why + "; starting with empty settings" +
         (kept ? " (the image is kept as " + aside + ")" : ""));
}

// Puts the records of the persistent image into the settings database; true
// in *loaded once the image is dealt with (loaded, absent, or damaged and set
// aside). An image that exists but cannot be read (an I/O error, a descriptor
// limit, no permission) is not "no image": the store stays unfilled, so the
// next process to open it tries again, and a commit sets the image aside
// before replacing it. What was written meanwhile came from a store that
// lacked the image's settings, so the image's values win.
int fill_from_image(MDB_txn *txn, const Store &s, bool *loaded) {
    *loaded = false;
    std::string path = image_path(), image;
    if (read_file(path, image) != 0) {
        if (errno == ENOENT) {
            *loaded = true;
            return 0;
        }
        std::string line = path + ": cannot read the settings image (" + strerror(errno) +
                           "); running without it, it will be read again by the next process";
        warn(line);
        vl_loginfo(LOG_FACILITY, "%s", line.c_str());
        return 0;
    }
    *loaded = true;
    ImageRecords records;
    const char *why = decode_image(image, records);
    if (*why) {
        set_aside(path, why);
        return 0;
    }
    for (const auto &[name, value] : records) {
        MDB_val key = as_val(name), data = as_val(value);
        if (int rc = mdb_put(txn, s.settings, &key, &data, 0); rc != 0) return rc;
    }
    return 0;
}

int put_filled_mark(MDB_txn *txn, const Store &s) {
    MDB_val key = as_val(FILLED), value = as_val("1");
    return mdb_put(txn, s.meta, &key, &value, 0);
}

// Opens the databases of a store that was filled already: 0, or -1.
int open_filled_databases(Store &s) {
    MDB_txn *txn = nullptr;
    if (mdb_txn_begin(s.env, nullptr, MDB_RDONLY, &txn) != 0) return -1;
    if (open_databases(txn, 0, s) == 0 && is_filled(txn, s))
        return mdb_txn_commit(txn) == 0 ? 0 : -1;  // the commit keeps the database handles
    mdb_txn_abort(txn);
    return -1;
}

// Opens the databases; the first process to find the store unfilled fills it
// from the image, inside the write transaction, so that of many processes
// opening an empty store at once exactly one fills it.
int prepare_databases(Store &s) {
    if (open_filled_databases(s) == 0) return 0;
    return write_txn(s, "prepare the settings store", [&s](MDB_txn *txn) {
        int rc = open_databases(txn, MDB_CREATE, s);
        bool loaded = true;
        if (rc == 0 && !is_filled(txn, s)) rc = fill_from_image(txn, s, &loaded);
        if (rc == 0 && loaded && !is_filled(txn, s)) rc = put_filled_mark(txn, s);
        return rc;  // committed even when already filled: that keeps the handles
    });
}

// The store's folder lies in /tmp, where every user may create names: one
// that another user owns or may write could hold settings of their choosing.
bool trusted_dir(const std::string &dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return true;  // mdb_env_open reports it
    return (st.st_uid == geteuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// A read-only handle is only tried on a store that is ready: on any trouble
// the writable open runs instead and reports what is wrong.
Store *open_store(bool writable) {
    std::string dir = run_dir();
    if (writable && ensure_dir(dir, "settings store") != 0) return nullptr;
    if (!trusted_dir(dir)) {
        if (!writable) return open_store(true);
        fail("cannot use the settings store in %s: another user owns it or may write to it", dir.c_str());
        return nullptr;
    }
    Store s;
    s.writable = writable;
    int rc = mdb_env_create(&s.env);
    if (rc == 0) rc = mdb_env_set_maxdbs(s.env, sizeof DATABASES / sizeof DATABASES[0]);
    if (rc == 0) rc = mdb_env_set_maxreaders(s.env, MAX_READERS);
    if (rc == 0) rc = mdb_env_set_mapsize(s.env, INITIAL_MAP_SIZE);
    if (rc == 0) rc = mdb_env_open(s.env, dir.c_str(), MDB_NOTLS | MDB_NOSYNC | (writable ? 0 : MDB_RDONLY), 0600);
    if (rc != 0) {
        if (s.env) mdb_env_close(s.env);
        if (!writable) return open_store(true);
        fail("cannot open the settings store in %s: %s", dir.c_str(), mdb_strerror(rc));
        return nullptr;
    }
    // The data file is opened without close-on-exec; daemons must not inherit it.
    mdb_filehandle_t fd;
    if (mdb_env_get_fd(s.env, &fd) == 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    if ((writable ? prepare_databases(s) : open_filled_databases(s)) != 0) {
        mdb_env_close(s.env);
        return writable ? nullptr : open_store(true);
    }
    install_hooks();
    current = s;
    is_open = true;
    ++generation;
    return &current;
}

// What can be done about a failed transaction start: adopt a map another
// process has grown, or clear the reader slots of dead processes.
bool recover(Store &s, int rc) {
    if (rc == MDB_MAP_RESIZED) return mdb_env_set_mapsize(s.env, 0) == 0;
    int dead = 0;
    if (rc == MDB_READERS_FULL) return mdb_reader_check(s.env, &dead) == 0 && dead > 0;
    return false;
}

// Only called while this process has no active transaction.
int grow_map(Store &s) {
    MDB_envinfo info;
    if (mdb_env_info(s.env, &info) != 0) return -1;
    size_t bigger = info.me_mapsize * 2;
    if (bigger < info.me_mapsize) return -1;
    return mdb_env_set_mapsize(s.env, bigger) == 0 ? 0 : -1;
}

}  // namespace

std::string run_dir() {
    return dir_from_env("NVRAM_RUNDIR", "/tmp/nvram");
}

std::string flash_dir() {
    return dir_from_env("NVRAM_FLASHDIR", "/etc/nvram");
}

std::string image_path() {
    return flash_dir() + "/nvram.img";
}

Store *store() {
    return is_open ? &current : open_store(true);
}

bool store_filled(Store &s) {
    MDB_txn *txn = begin_read(s);
    if (!txn) return false;
    bool filled = is_filled(txn, s);
    end_read(s);
    return filled;
}

int mark_filled(Store &s) {
    return write_txn(s, "mark the settings store filled", [&s](MDB_txn *txn) { return put_filled_mark(txn, s); });
}

Store *writable_store() {
    if (is_open && !current.writable) nvram_close();
    return store();
}

int open_for_reading() {
    return is_open || open_store(false) ? 0 : -1;
}

unsigned store_generation() {
    return generation;
}

MDB_txn *begin_read(Store &s) {
    int rc = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        MDB_txn *txn = s.reader;
        if (txn) {
            if ((rc = mdb_txn_renew(txn)) == 0) return txn;
            mdb_txn_abort(txn);
            s.reader = nullptr;
        } else if ((rc = mdb_txn_begin(s.env, nullptr, MDB_RDONLY, &txn)) == 0) {
            return s.reader = txn;
        }
        if (!recover(s, rc)) break;
    }
    fail("cannot read the settings store: %s", mdb_strerror(rc));
    return nullptr;
}

void end_read(Store &s) {
    mdb_txn_reset(s.reader);
}

int begin_write(Store &s, MDB_txn **txn, const char *what) {
    if (!s.readers_checked) {
        int dead = 0;
        mdb_reader_check(s.env, &dead);  // slots of dead readers pin old pages
        s.readers_checked = true;
    }
    int rc = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if ((rc = mdb_txn_begin(s.env, nullptr, 0, txn)) == 0) return 0;
        if (!recover(s, rc)) break;
    }
    return fail("cannot %s: %s", what, mdb_strerror(rc));
}

int end_write(Store &s, MDB_txn *txn, int rc, const char *what) {
    if (rc == 0) {
        rc = mdb_txn_commit(txn);
    } else {
        mdb_txn_abort(txn);
    }
    if (rc == 0 || rc == NOTHING_TO_WRITE) return 0;
    if (rc == MDB_MAP_FULL && grow_map(s) == 0) return 1;
    return fail("cannot %s: %s", what, mdb_strerror(rc));
}

}  // namespace nvram_internal

int nvram_open() {
    return nvram_internal::store() ? 0 : -1;
}

void nvram_close() {
    using namespace nvram_internal;
    if (!is_open) return;
    release_reader_at_exit();
    mdb_env_close(current.env);
    current = Store{};
    is_open = false;
    ++generation;
}
