// Restoring the settings from a backup file: decoded and checked whole, then
// written in one transaction.
#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_image.h"
#include "platform/nvram/nvram_internal.h"
#include "platform/utils/files.h"

using namespace nvram_internal;

// The backup is read and decoded completely before the store is opened for writing, so an
// unreadable or refused file leaves the settings untouched. An empty text from decode_image means
// success. With keep_others zero, the settings are emptied in the same transaction that puts the
// records; otherwise the records overwrite equal keys and other keys stay. The first LMDB error
// stops the loop and becomes the transaction's result.
int nvram_restore(const char *path, int keep_others) {
    if (!path) return fail("no backup file given");
    const std::optional<std::string> image = read_file(path);
    if (!image) return fail("cannot read the backup %s", path);
    ImageRecords records;
    if (const char *why = decode_image(*image, records); *why)
        return fail("backup %s refused: %s", path, why);

    Store *s = writable_store();
    if (!s) return -1;
    return write_txn(*s, "restore the settings", [&](MDB_txn *txn) {
        int rc = keep_others ? 0 : mdb_drop(txn, s->settings, 0);
        for (const auto &[key, value] : records) {
            if (rc != 0) break;
            MDB_val k = as_val(key), v = as_val(value);
            rc = mdb_put(txn, s->settings, &k, &v, 0);
        }
        return rc;
    });
}
