// The dependency record: for a list of keys, whether any changed since the
// last look, remembering what was seen. The records live in the "states"
// database of the running store, apart from the settings.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_internal.h"

namespace {

using namespace nvram_internal;

// A word that cannot be a key can never hold a value; it is left out.
bool usable_key(std::string_view word) {
    return !*check_key(word);
}

// One transaction: compares every listed key's value (an absent key reads as
// "") with its record and records the value. Non-zero when any differed or
// had no record. A store that cannot be used reports a change, so that what
// depends on the keys is not skipped.
int test_and_record(const char *keys) {
    Store *s = writable_store();
    if (!s) return 1;
    int changed = 0;
    int rc = write_txn(*s, "record the setting states", [&](MDB_txn *txn) {
        changed = 0;
        int result = 0;
        for_each_word(keys ? keys : "", [&](std::string_view word) {
            if (result != 0 || !usable_key(word)) return;
            MDB_val key = as_val(word), found;
            int got = mdb_get(txn, s->settings, &key, &found);
            if (got != 0 && got != MDB_NOTFOUND) {
                result = got;
                return;
            }
            // Copied: a put may move the pages the value points into.
            std::string value(got == 0 ? as_view(found) : std::string_view());
            got = mdb_get(txn, s->states, &key, &found);
            if (got == 0 && as_view(found) == value) return;
            changed = 1;
            MDB_val record = as_val(value);
            result = mdb_put(txn, s->states, &key, &record, 0);
        });
        return result != 0 ? result : changed ? 0 : NOTHING_TO_WRITE;
    });
    return rc == 0 ? changed : 1;
}

}  // namespace

int nvram_states(const char *keys) {
    return test_and_record(keys);
}

int nvram_state_change(const char *keys) {
    return test_and_record(keys);
}

void nvram_delstates(const char *keys) {
    Store *s = writable_store();
    if (!s) return;
    write_txn(*s, "forget the setting states", [&](MDB_txn *txn) {
        int result = 0;
        for_each_word(keys ? keys : "", [&](std::string_view word) {
            if (result != 0 || !usable_key(word)) return;
            MDB_val key = as_val(word);
            int rc = mdb_del(txn, s->states, &key, nullptr);
            if (rc != MDB_NOTFOUND) result = rc;
        });
        return result;
    });
}
