// The nvram command: the settings store from the shell.
//
//   nvram get KEY               the value and a newline; nothing for an absent key
//   nvram set KEY=VALUE ...     each pair one atomic set, in order
//   nvram unset KEY ...
//   nvram show                  every KEY=VALUE line, sorted by key
//   nvram commit                writes the persistent image
//
// Exit status 0 on success; otherwise 1 and the reason on standard error.
// Every argument is checked before the store is touched, so bad input leaves
// it unchanged. Scripts call this in loops: output goes through write(2),
// and nothing runs at start-up that a `get` does not need.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_internal.h"

namespace {

using nvram_internal::check_key;
using nvram_internal::check_value;
using nvram_internal::quote_key;
using nvram_internal::write_all;

constexpr std::string_view USAGE =
    "usage: nvram get KEY\n"
    "       nvram set KEY=VALUE [KEY=VALUE ...]\n"
    "       nvram unset KEY [KEY ...]\n"
    "       nvram show\n"
    "       nvram commit\n";

int complain(const std::string &reason) {
    write_all(STDERR_FILENO, "nvram: " + reason + "\n");
    return 1;
}

int output(std::string_view text) {
    return write_all(STDOUT_FILENO, text) ? 0 : complain(std::string("cannot write the output: ") + strerror(errno));
}

int open_store() {
    return nvram_open() == 0 ? 0 : complain(nvram_last_error());
}

// get and show only read: a read-only handle starts faster.
int open_store_for_reading() {
    return nvram_internal::open_for_reading() == 0 ? 0 : complain(nvram_last_error());
}

int refused(std::string_view key, const char *why) {
    return complain("setting " + quote_key(key) + " refused: " + why);
}

int check_keys(int count, char **keys) {
    for (int i = 0; i < count; ++i)
        if (const char *why = check_key(keys[i]); *why) return refused(keys[i], why);
    return 0;
}

int cmd_get(int, char **args) {
    if (check_keys(1, args) || open_store_for_reading()) return 1;
    int failed = 0;
    const char *value = nvram_internal::read_setting(args[0], &failed);
    if (failed) return complain(nvram_last_error());
    return value ? output(std::string(value) + "\n") : 0;
}

int cmd_set(int count, char **pairs) {
    for (int i = 0; i < count; ++i) {
        const char *equals = strchr(pairs[i], '=');
        if (!equals) return complain(quote_key(pairs[i]) + " is not KEY=VALUE");
        std::string_view key(pairs[i], static_cast<size_t>(equals - pairs[i]));
        if (const char *why = check_key(key); *why) return refused(key, why);
        if (const char *why = check_value(equals + 1); *why) return refused(key, why);
    }
    if (open_store()) return 1;
    for (int i = 0; i < count; ++i) {
        char *equals = strchr(pairs[i], '=');
        std::string key(pairs[i], static_cast<size_t>(equals - pairs[i]));
        if (nvram_set(key.c_str(), equals + 1) != 0)
            return complain(std::string(nvram_last_error()) +
                            (i > 0 ? " (the settings before it were stored)" : ""));
    }
    return 0;
}

int cmd_unset(int count, char **keys) {
    if (check_keys(count, keys) || open_store()) return 1;
    for (int i = 0; i < count; ++i)
        if (nvram_unset(keys[i]) != 0) return complain(nvram_last_error());
    return 0;
}

int cmd_show(int, char **) {
    if (open_store_for_reading()) return 1;
    std::string text;
    int rc = nvram_internal::each_setting([&text](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\n");
    });
    return rc == 0 ? output(text) : complain(nvram_last_error());
}

int cmd_commit(int, char **) {
    if (open_store()) return 1;
    return nvram_commit() == 0 ? 0 : complain(nvram_last_error());
}

struct Command {
    const char *name;
    int min_args;
    int max_args;  // -1: no limit
    int (*run)(int count, char **args);
};

constexpr Command COMMANDS[] = {
    {"get", 1, 1, cmd_get},
    {"set", 1, -1, cmd_set},
    {"unset", 1, -1, cmd_unset},
    {"show", 0, 0, cmd_show},
    {"commit", 0, 0, cmd_commit},
};

int usage(const std::string &problem) {
    complain(problem);
    write_all(STDERR_FILENO, USAGE);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage("no command given");
    for (const Command &command : COMMANDS) {
        if (strcmp(argv[1], command.name) != 0) continue;
        int count = argc - 2;
        if (count < command.min_args || (command.max_args >= 0 && count > command.max_args))
            return usage(std::string("wrong number of arguments for ") + command.name);
        return command.run(count, argv + 2);
    }
    return usage("unknown command " + quote_key(argv[1]));
}
