// Accounts: the system account files written from the web login settings,
// and what the remote shells ask of them.
#pragma once

// Writes the value of key into path as one file of mode 0600, with a final
// newline added when the value lacks one. 0 when written; -1 when the key is
// empty or the file cannot be created.
int nvram_to_file(const char *key, const char *path);

// True while the web login (`http_username` and `http_passwd`) is still the
// factory default pair: the remote shells stay off until it is changed.
bool factory_credentials();
