// Writes: each one is a single LMDB write transaction, so it is atomic for
// every process and a killed writer leaves the old or the new value.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_internal.h"

namespace {

using namespace nvram_internal;

int refuse(std::string_view key, const char *why) {
    return fail("setting %s refused: %s", quote_key(key).c_str(), why);
}

int put_setting(std::string_view key, std::string_view value) {
    Store *s = writable_store();
    if (!s) return -1;
    std::string what = "write the setting " + quote_key(key);
    return write_txn(*s, what.c_str(), [&](MDB_txn *txn) {
        MDB_val k = as_val(key), v = as_val(value), old;
        int rc = mdb_get(txn, s->settings, &k, &old);
        if (rc == 0 && as_view(old) == value) return NOTHING_TO_WRITE;  // other readers keep their copies
        return mdb_put(txn, s->settings, &k, &v, 0);
    });
}

int erase_setting(std::string_view key) {
    if (const char *why = check_key(key); *why) return refuse(key, why);
    Store *s = writable_store();
    if (!s) return -1;
    std::string what = "remove the setting " + quote_key(key);
    return write_txn(*s, what.c_str(), [&](MDB_txn *txn) {
        MDB_val k = as_val(key);
        int rc = mdb_del(txn, s->settings, &k, nullptr);
        return rc == MDB_NOTFOUND ? NOTHING_TO_WRITE : rc;
    });
}

}  // namespace

// A null value is stored as "".
int nvram_set(const char *name, const char *value) {
    if (!name) return fail("no key given");
    std::string_view key = name, text = value ? value : "";
    if (const char *why = check_key(key); *why) return refuse(key, why);
    if (const char *why = check_value(text); *why) return refuse(key, why);
    return put_setting(key, text);
}

int nvram_seti(const char *name, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return nvram_set(name, text);
}

int nvram_unset(const char *name) {
    return name ? erase_setting(name) : fail("no key given");
}

int nvram_safe_unset(const char *name) {
    return nvram_unset(name);
}

int nvram_nset(const char *value, const char *fmt, ...) {
    KeyBuffer key;
    va_list args;
    va_start(args, fmt);
    const char *name = format_key(key, fmt, args);
    va_end(args);
    return name ? nvram_set(name, value) : fail("setting refused: the key is longer than 255 bytes");
}

int nvram_nseti(int value, const char *fmt, ...) {
    KeyBuffer key;
    va_list args;
    va_start(args, fmt);
    const char *name = format_key(key, fmt, args);
    va_end(args);
    return name ? nvram_seti(name, value) : fail("setting refused: the key is longer than 255 bytes");
}

int nvram_clear() {
    Store *s = writable_store();
    if (!s) return -1;
    // The fill marker stays: a cleared store is empty on purpose, and must
    // not be filled from the image again.
    return write_txn(*s, "clear the settings", [s](MDB_txn *txn) {
        int rc = mdb_drop(txn, s->settings, 0);
        return rc == 0 ? mdb_drop(txn, s->states, 0) : rc;
    });
}
