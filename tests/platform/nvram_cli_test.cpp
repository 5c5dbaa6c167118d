// The nvram command, run as a process: the outputs scripts rely on, and bad
// input refused with a message and the store left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/nvram_test_support.h"

namespace {

class NvramCommand : public nvram_test::StoreTest {
protected:
    // Success also means a silent standard error, so a stray warning fails the check even when
    // status and output are right.
    void expect_ok(const nvram_test::CliResult &r, const std::string &out = "") {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
    }
};

TEST_F(NvramCommand, GetSetUnsetShowFollowTheContract) {
    // Four pairs in one command. Only the first '=' separates key from value, so "eq=a=b" stores
    // "a=b", and a value may be empty or contain line breaks.
    expect_ok(cli({"set", "lan_ipaddr=192.168.1.1", "rc_custom=echo one\necho two", "eq=a=b", "empty="}));
    expect_ok(cli({"get", "lan_ipaddr"}), "192.168.1.1\n");
    expect_ok(cli({"get", "rc_custom"}), "echo one\necho two\n");
    expect_ok(cli({"get", "eq"}), "a=b\n");
    expect_ok(cli({"get", "empty"}), "\n");
    // An absent key prints nothing and still succeeds, while an empty value prints a bare line
    // break; the output alone tells the two apart.
    expect_ok(cli({"get", "absent"}), "");
    // Sorted by key, not in the order they were set. A value with a line break is printed as it is
    // and takes two lines.
    expect_ok(cli({"show"}), "empty=\neq=a=b\nlan_ipaddr=192.168.1.1\nrc_custom=echo one\necho two\n");

    expect_ok(cli({"set", "k=1", "k=2"}));  // in order: the last one wins
    expect_ok(cli({"get", "k"}), "2\n");
    // Removing a key that was never set is not an error.
    expect_ok(cli({"unset", "k", "eq", "never_set"}));
    expect_ok(cli({"show"}), "empty=\nlan_ipaddr=192.168.1.1\nrc_custom=echo one\necho two\n");
}

TEST_F(NvramCommand, ValuesUpTo64KiBPassThroughArguments) {
    // 65536 bytes, passed with "big=" as a single argument of 65540 bytes. Linux limits one
    // argument to 128 KiB with 4 KiB pages, so this still fits.
    const std::string value(64 * 1024, 'v');
    expect_ok(cli({"set", "big=" + value}));
    expect_ok(cli({"get", "big"}), value + "\n");
}

TEST_F(NvramCommand, CommitSurvivesAWipeOfTheRunningStore) {
    expect_ok(cli({"set", "multi=one\ntwo", "eq=x=y"}));
    expect_ok(cli({"commit"}));
    // With the running store gone, the values shown next can only come from the committed image,
    // which must keep line breaks and '=' intact.
    wipe_running_store();
    expect_ok(cli({"show"}), "eq=x=y\nmulti=one\ntwo\n");
}

TEST_F(NvramCommand, BadInputIsRefusedAndTheStoreIsUnchanged) {
    expect_ok(cli({"set", "kept=1"}));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"set", "novalue"}, "\"novalue\" is not KEY=VALUE"},
        {{"set", "=v"}, "setting \"\" refused: the key is empty"},
        {{"set", "a\nb=v"}, "setting \"a\\nb\" refused: the key contains a line break"},
        {{"set", "good=1", std::string(256, 'k') + "=v"}, "refused: the key is longer than 255 bytes"},
        {{"set", "good=1", "bad"}, "\"bad\" is not KEY=VALUE"},  // nothing stored before the check fails
        {{"get", "a=b"}, "setting \"a=b\" refused: the key contains '='"},
        {{"get", ""}, "setting \"\" refused: the key is empty"},
        {{"unset", "kept", "a=b"}, "setting \"a=b\" refused: the key contains '='"},
        {{"get"}, "wrong number of arguments for get"},
        {{"get", "a", "b"}, "wrong number of arguments for get"},
        {{"show", "extra"}, "wrong number of arguments for show"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{}, "no command given"},
    };
    // The key of 256 bytes is one over the limit. Where a good pair or key comes before the bad
    // one, the command must refuse the whole list, not stop halfway.
    for (const Case &c : cases) {
        nvram_test::CliResult r = cli(c.args);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_NE(r.status, 0) << shown;
        EXPECT_EQ(r.out, "") << shown;
        // rfind with position 0 can match only at the very start, so the message has to begin with
        // the program's name.
        EXPECT_EQ(r.err.rfind("nvram: ", 0), 0u) << shown << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": " << r.err;
    }
    // Neither "good" was stored nor "kept" removed: "unset kept a=b" checks all its keys before it
    // touches the first.
    expect_ok(cli({"show"}), "kept=1\n");
}

TEST_F(NvramCommand, AnUnusableStoreFailsEveryCommandWithTheReason) {
    std::string file = dir_ + "/plain-file";
    std::ofstream(file) << "not a directory";
    struct Case {
        std::string run_dir, reason;
    } cases[] = {
        {file + "/nvram", "Not a directory"},  // root may write anywhere, but not below a file
        {dir_ + "/missing/nvram", "No such file or directory"},
    };
    // Two ways a folder cannot be made: its parent is a plain file, or its parent does not exist.
    // The second also fixes that only the last folder is created, not the missing ones above it.
    for (const Case &c : cases) {
        setenv("NVRAM_RUNDIR", c.run_dir.c_str(), 1);
        const std::string message =
            "nvram: cannot create the settings store directory " + c.run_dir + ": " + c.reason + "\n";
        for (std::vector<std::string> args : {std::vector<std::string>{"get", "k"}, {"set", "k=v"},
                                              {"unset", "k"}, {"show"}, {"commit"}}) {
            nvram_test::CliResult r = cli(args);
            EXPECT_EQ(r.status, 1) << args[0];
            EXPECT_EQ(r.out, "") << args[0];
            // Compared in full, so each command gives the reason once and adds no second message
            // of its own.
            EXPECT_EQ(r.err, message) << args[0];
        }
        EXPECT_FALSE(std::filesystem::exists(c.run_dir));
    }
}

TEST_F(NvramCommand, CommitFailsWhenTheFlashDirectoryCannotBeMade) {
    expect_ok(cli({"set", "k=v"}));
    std::string file = dir_ + "/plain-file";
    std::ofstream(file) << "not a directory";
    // Changed only after the set has succeeded: the running store is usable, and the commit is the
    // step that meets the bad flash folder.
    setenv("NVRAM_FLASHDIR", (file + "/flash").c_str(), 1);
    nvram_test::CliResult r = cli({"commit"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nvram: cannot create the persistent settings directory " + file +
                         "/flash: Not a directory\n");
}

}  // namespace
