// Settings store: the router's persistent key-value store.
//
// Keys and values are text. The running store lives under "/tmp/nvram" (an
// LMDB environment shared by every process); nvram_commit() writes the
// persistent image under "/etc/nvram", from which an empty running store is
// filled on first use. Every single operation is atomic across processes.
//
// Reads never return null: an absent key reads as "". The returned pointer
// stays valid until the process exits (values are interned per process).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Largest accepted key and value (bytes); longer input is refused.
constexpr size_t NVRAM_MAX_KEY = 255;
constexpr size_t NVRAM_MAX_VALUE = 256 * 1024;

// --- reads ---------------------------------------------------------------
const char *nvram_get(const char *name);       // null when absent
const char *nvram_safe_get(const char *name);  // "" when absent
int nvram_exists(const char *name);
int nvram_geti(const char *name);              // decimal value, 0 when absent or not a number
int nvram_match(const char *name, const char *match);     // absent key matches only ""
int nvram_invmatch(const char *name, const char *match);  // !nvram_match
int nvram_matchi(const char *name, int match);            // absent key never matches
int nvram_invmatchi(const char *name, int match);

const char *nvram_nget(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int nvram_ngeti(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int nvram_nmatch(const char *match, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The default when the key is absent (the default is not written back).
const char *nvram_default_get(const char *name, const char *def);
int nvram_default_geti(const char *name, int def);
int nvram_default_match(const char *name, const char *match, const char *def);
int nvram_default_matchi(const char *name, int match, int def);

// Value of the key "<prefix>_<name>".
const char *nvram_prefix_get(const char *name, const char *prefix);
// True when the blank-separated value of key holds word.
int nvhas(const char *name, const char *word);

// All settings, sorted by key.
std::vector<std::pair<std::string, std::string>> nvram_getall();

// --- writes: 0 on success, -1 on refusal or failure (see nvram_last_error) --
int nvram_set(const char *name, const char *value);  // a null value is stored as ""
int nvram_seti(const char *name, int value);
int nvram_unset(const char *name);
int nvram_safe_unset(const char *name);  // same as nvram_unset; absent key is fine
int nvram_nset(const char *value, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int nvram_nseti(int value, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int nvram_clear();  // erases every setting (the state record too)
// Replaces the settings with a backup file in the persistent image's format
// (nvram_image.h; a copy of a committed image is a backup). keep_others 0:
// the store holds exactly the backup's settings afterwards; otherwise
// settings the backup lacks stay. One transaction: a damaged or refused
// backup changes nothing. Not committed.
int nvram_restore(const char *path, int keep_others);

// Writes the running store to the persistent image; returns when it is on disk.
int nvram_commit();
int nvram_async_commit();  // same, in a detached child
// Removes the temporary images that interrupted commits (a power cut, a kill)
// left in the flash folder; every commit does it too. Run at boot.
void nvram_remove_stale_temporaries();

// --- dependency record ------------------------------------------------------
// Non-zero when any key of the blank-separated list differs from the value
// recorded for it, or has no record; afterwards the current values are recorded.
int nvram_states(const char *keys);
// Forgets the recorded values of the listed keys.
void nvram_delstates(const char *keys);
// Same test and record as nvram_states (used by the DNS and DHCP server).
int nvram_state_change(const char *keys);

// --- files ------------------------------------------------------------------
// Writes the raw value of key into path (whole-file replace, created with
// mode 0600; an absent key gives an empty file); 0 on success.
int nvram2file(const char *name, const char *path);
// The same with the file's mode given (key material that is no secret, such
// as certificates, is 0644; private keys 0600): the value verbatim.
int write_nvram(const char *path, const char *name, mode_t mode);
// Appends the raw value of key (the user's own text, as stored; nothing for
// an absent key) to the text of a file being built, which is then written
// whole; returns the number of bytes appended.
size_t fwritenvram(const char *name, std::string &file_text);

// Human-readable reason of the last failed operation in this process.
const char *nvram_last_error();

// --- the process's handle -----------------------------------------------------
// Every operation opens the running store on first use. nvram_open() does it
// now: 0 when the store is usable, -1 otherwise (reason in nvram_last_error).
int nvram_open();
// Drops the handle; the next operation opens the store again, reading the
// directory overrides NVRAM_RUNDIR and NVRAM_FLASHDIR anew. Pointers already
// returned by the reads stay valid.
void nvram_close();

// Checks a key/value pair against the store's rules; "" when acceptable,
// otherwise the reason. Shared by the library and the nvram command.
const char *nvram_check(const char *name, const char *value);
