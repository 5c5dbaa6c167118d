// Reads of single settings, and the per-process copies they hand out.
//
// A read returns a pointer that stays valid until the process exits: every
// value read is copied once per process and the copy is never freed. While a
// key's value is unchanged the same copy is returned; a changed value gets a
// new copy and the older ones stay as they were.
//
// Each key remembers the store transaction that last confirmed its copy. When
// no write has been committed since (the last transaction id in the store's
// meta page is still that one), the copy is returned without opening a read
// snapshot; otherwise the value is read in a fresh snapshot, so a write by
// any process is seen by the next read.
#include <string.h>

#include <unordered_map>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_internal.h"

namespace {

using namespace nvram_internal;

struct Copy {
    const char *text = nullptr;  // latest copy handed out for this key
    size_t size = 0;
    char *block = nullptr;       // its allocation, which links the older ones
    bool present = false;        // the key was set when last read
    size_t txnid = 0;            // transaction that confirmed it ...
    unsigned generation = 0;     // ... through this handle (0: never)
};

// Keys are views of copies that live as long as the process.
using Copies = std::unordered_map<std::string_view, Copy>;
Copies *copies;

Copy &copy_of(std::string_view key) {
    if (!copies) copies = new Copies(1024);
    auto found = copies->find(key);
    if (found != copies->end()) return found->second;
    char *name = new char[key.size()];
    memcpy(name, key.data(), key.size());
    return (*copies)[std::string_view(name, key.size())];
}

size_t last_txnid(Store &s) {
    MDB_envinfo info;
    return mdb_env_info(s.env, &info) == 0 ? info.me_last_txnid : 0;
}

void remember(Copy &copy, std::string_view value) {
    copy.present = true;
    if (copy.text && copy.size == value.size() && memcmp(copy.text, value.data(), value.size()) == 0)
        return;
    // Each new copy starts with a link to the one before it: the older copies
    // stay reachable (they are kept on purpose, not leaked).
    char *block = new char[sizeof copy.block + value.size() + 1];
    memcpy(block, &copy.block, sizeof copy.block);
    char *text = block + sizeof copy.block;
    memcpy(text, value.data(), value.size());
    text[value.size()] = '\0';
    copy.block = block;
    copy.text = text;
    copy.size = value.size();
}

}  // namespace

const char *nvram_internal::read_setting(const char *name, int *failed) {
    *failed = 0;
    if (!name) return nullptr;
    std::string_view key(name);
    if (key.empty() || key.size() > NVRAM_MAX_KEY) return nullptr;  // never stored
    Store *s = store();
    if (!s) {
        *failed = 1;
        return nullptr;
    }
    Copy &copy = copy_of(key);
    unsigned gen = store_generation();
    if (copy.generation == gen && copy.txnid == last_txnid(*s))
        return copy.present ? copy.text : nullptr;
    MDB_txn *txn = begin_read(*s);
    if (!txn) {
        *failed = 1;
        return nullptr;
    }
    MDB_val k = as_val(key), value;
    int rc = mdb_get(txn, s->settings, &k, &value);
    if (rc == 0) {
        remember(copy, as_view(value));
    } else {
        copy.present = false;
    }
    if (rc != 0 && rc != MDB_NOTFOUND) {
        *failed = 1;
        fail("cannot read the setting %s: %s", quote_key(key).c_str(), mdb_strerror(rc));
    }
    copy.generation = *failed ? 0 : gen;  // a failed read is not trusted later
    copy.txnid = mdb_txn_id(txn);
    end_read(*s);
    return copy.present ? copy.text : nullptr;
}

const char *nvram_get(const char *name) {
    int failed;
    return nvram_internal::read_setting(name, &failed);
}

const char *nvram_safe_get(const char *name) {
    const char *value = nvram_get(name);
    return value ? value : "";
}

int nvram_exists(const char *name) {
    return nvram_get(name) != nullptr;
}
