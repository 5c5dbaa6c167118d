// The settings store library in process: read and write forms, refusals, the
// dependency record, the persistent image and an unusable store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_image.h"
#include "platform/nvram/nvram_internal.h"
#include "tests/platform/nvram_test_support.h"

namespace {

using nvram_test::Child;
using nvram_test::slurp;
using Settings = std::vector<std::pair<std::string, std::string>>;

// Runs the nvram calls inside the test process against a store that StoreTest places in fresh
// temporary directories. Most tests fill it through seed() and read it back; the handle stays open
// from call to call, so a test closes it to act as a later process, or wipes the running store to
// act as a reboot. The running store lies in run_dir_ and the image that a commit writes in
// flash_dir_. A forked Child takes the part of a second process using the same store.
class NvramApi : public nvram_test::StoreTest {
protected:
    // A failed ASSERT returns from seed only, not from the calling test, which then runs on with
    // the settings stored so far.
    void seed(const Settings &settings) {
        for (const auto &[key, value] : settings) ASSERT_EQ(nvram_set(key.c_str(), value.c_str()), 0) << key;
    }
    mode_t mode_of(const std::string &path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        // st_mode also carries the file type: a regular file of mode 0600 has 0100600, and the
        // mask leaves 0600 to compare.
        return st.st_mode & 07777;
    }
};

// The key "absent" must stay out of this list, since both read tests use it as the missing one.
const Settings READ_FIXTURE = {
    {"txt", "hello"}, {"num", "42"}, {"neg", "-7"}, {"empty", ""}, {"junk", "12abc"},
    {"list", "a  b\tc"}, {"wan_ipaddr", "1.2.3.4"}, {"br0_ipaddr", "10.0.0.1"},
};

TEST_F(NvramApi, TextReadsFollowTheStoredValues) {
    seed(READ_FIXTURE);
    // One byte past the longest key. nvram_nget has to answer "" for it; looking up a shortened
    // name could return some other setting.
    const std::string long_name(NVRAM_MAX_KEY + 1, 'k');
    struct Case {
        const char *what;
        std::function<const char *()> read;
        const char *want;
    } cases[] = {
        {"safe_get", [] { return nvram_safe_get("txt"); }, "hello"},
        {"safe_get absent", [] { return nvram_safe_get("absent"); }, ""},
        {"get empty value", [] { return nvram_get("empty"); }, ""},
        {"default_get absent", [] { return nvram_default_get("absent", "dflt"); }, "dflt"},
        {"default_get empty value", [] { return nvram_default_get("empty", "dflt"); }, ""},
        {"default_get set", [] { return nvram_default_get("txt", "dflt"); }, "hello"},
        {"nget", [] { return nvram_nget("%s_ipaddr", "br0"); }, "10.0.0.1"},
        {"nget overlong key", [&] { return nvram_nget("%s", long_name.c_str()); }, ""},
        {"prefix_get", [] { return nvram_prefix_get("ipaddr", "wan"); }, "1.2.3.4"},
    };
    for (const Case &c : cases) {
        const char *got = c.read();
        ASSERT_NE(got, nullptr) << c.what;
        EXPECT_STREQ(got, c.want) << c.what;
    }
    // nvram_get tells absent from empty: null here, but "" in the table for a key stored empty. It
    // is checked apart because the loop asserts that no result is null.
    EXPECT_EQ(nvram_get("absent"), nullptr);
}

// A number must fill the whole value: "12abc" reads as 0, not 12. An absent key compares as "" in
// nvram_match, but nvram_matchi does not match it even against 0. The default forms use the
// default only for an absent key: nvram_default_matchi("absent", 3, 3) compares 3 with 3 and gives
// 1, while the same call on num compares 42 with 3 and gives 0.
TEST_F(NvramApi, TestsAndNumbersFollowTheStoredValues) {
    // For nvhas the list value "a  b\tc" splits at blanks and tabs into a, b and c. Whole words
    // are compared, so "a  b" is not found although the stored text contains it.
    seed(READ_FIXTURE);
    struct Case {
        const char *what;
        std::function<int()> test;
        int want;
    } cases[] = {
        {"exists empty value", [] { return nvram_exists("empty"); }, 1},
        {"exists absent", [] { return nvram_exists("absent"); }, 0},
        {"geti", [] { return nvram_geti("num"); }, 42},
        {"geti negative", [] { return nvram_geti("neg"); }, -7},
        {"geti not a number", [] { return nvram_geti("junk"); }, 0},
        {"geti absent", [] { return nvram_geti("absent"); }, 0},
        {"ngeti", [] { return nvram_ngeti("n%s", "um"); }, 42},
        {"match", [] { return nvram_match("txt", "hello"); }, 1},
        {"match other", [] { return nvram_match("txt", "hell"); }, 0},
        {"match absent with empty", [] { return nvram_match("absent", ""); }, 1},
        {"match absent with text", [] { return nvram_match("absent", "x"); }, 0},
        {"invmatch", [] { return nvram_invmatch("txt", "hello"); }, 0},
        {"invmatch absent with empty", [] { return nvram_invmatch("absent", ""); }, 0},
        {"nmatch", [] { return nvram_nmatch("1.2.3.4", "%s_ipaddr", "wan"); }, 1},
        {"matchi", [] { return nvram_matchi("num", 42); }, 1},
        {"matchi other", [] { return nvram_matchi("num", 41); }, 0},
        {"matchi absent", [] { return nvram_matchi("absent", 0); }, 0},
        {"matchi not a number", [] { return nvram_matchi("junk", 12); }, 0},
        {"invmatchi absent", [] { return nvram_invmatchi("absent", 0); }, 1},
        {"invmatchi same", [] { return nvram_invmatchi("num", 42); }, 0},
        {"default_geti absent", [] { return nvram_default_geti("absent", 5); }, 5},
        {"default_geti set", [] { return nvram_default_geti("num", 5); }, 42},
        {"default_match absent", [] { return nvram_default_match("absent", "d", "d"); }, 1},
        {"default_match set", [] { return nvram_default_match("txt", "d", "d"); }, 0},
        {"default_matchi absent", [] { return nvram_default_matchi("absent", 3, 3); }, 1},
        {"default_matchi set", [] { return nvram_default_matchi("num", 42, 3); }, 1},
        {"default_matchi set other", [] { return nvram_default_matchi("num", 3, 3); }, 0},
        {"nvhas word", [] { return nvhas("list", "b"); }, 1},
        {"nvhas last word", [] { return nvhas("list", "c"); }, 1},
        {"nvhas two words", [] { return nvhas("list", "a  b"); }, 0},
        {"nvhas part of a word", [] { return nvhas("wan_ipaddr", "1.2"); }, 0},
        {"nvhas empty word", [] { return nvhas("list", ""); }, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.test(), c.want) << c.what;
}

TEST_F(NvramApi, WriteFormsStoreAndRemove) {
    EXPECT_EQ(nvram_seti("count", -12), 0);
    EXPECT_EQ(nvram_nset("eth1", "%s_ifname", "wan"), 0);
    EXPECT_EQ(nvram_nseti(1500, "%s_mtu", "wan"), 0);
    // A null value is stored as "", not taken as a removal: the key is listed below.
    EXPECT_EQ(nvram_set("nothing", nullptr), 0);
    EXPECT_EQ(nvram_getall(), (Settings{{"count", "-12"}, {"nothing", ""}, {"wan_ifname", "eth1"}, {"wan_mtu", "1500"}}));

    EXPECT_EQ(nvram_unset("count"), 0);
    EXPECT_EQ(nvram_safe_unset("count"), 0);  // already gone: fine
    EXPECT_EQ(nvram_unset("never_set"), 0);
    EXPECT_FALSE(nvram_exists("count"));
    // Four were written and one removed; unsetting a missing key succeeds and changes nothing.
    EXPECT_EQ(nvram_getall().size(), 3u);
}

// A pointer handed out by a read has to survive later writes and the removal of its key. A changed
// value therefore gets a new copy, and the old bytes are neither overwritten nor freed.
TEST_F(NvramApi, HandedOutValuesStayValidAndUnchangedValuesKeepTheirCopy) {
    ASSERT_EQ(nvram_set("k", "one"), 0);
    const char *first = nvram_safe_get("k");
    // Compares the pointers, not the text: reading an unchanged value again must return the same
    // copy, or repeated reads would keep using up memory.
    EXPECT_EQ(nvram_safe_get("k"), first);
    ASSERT_EQ(nvram_set("k", "two"), 0);
    const char *second = nvram_safe_get("k");
    EXPECT_STREQ(second, "two");
    EXPECT_STREQ(first, "one");
    ASSERT_EQ(nvram_set("other", "x"), 0);  // another key's write leaves this copy alone
    EXPECT_EQ(nvram_safe_get("k"), second);
    ASSERT_EQ(nvram_unset("k"), 0);
    EXPECT_STREQ(nvram_safe_get("k"), "");
    EXPECT_STREQ(second, "two");
}

TEST_F(NvramApi, WritesOfAnotherProcessAreSeenByTheNextRead) {
    seed({{"changed", "before"}, {"removed", "here"}});
    // These reads come first so that the parent has already seen both old values and the missing
    // key; a later read answered from what it saw then would fail below.
    EXPECT_STREQ(nvram_safe_get("changed"), "before");
    EXPECT_STREQ(nvram_safe_get("removed"), "here");
    EXPECT_STREQ(nvram_safe_get("added"), "");
    Child child([] {
        // The single | runs all three writes even if one fails, and any -1 among them makes the
        // exit code 1.
        return nvram_set("changed", "after") | nvram_unset("removed") | nvram_set("added", "new") ? 1 : 0;
    });
    // Waiting makes sure the writes are done. The parent does not reopen the store afterwards, so
    // its open handle has to notice them.
    ASSERT_EQ(child.wait(), 0);
    EXPECT_STREQ(nvram_safe_get("changed"), "after");
    EXPECT_STREQ(nvram_safe_get("removed"), "");
    EXPECT_STREQ(nvram_safe_get("added"), "new");
}

TEST_F(NvramApi, BadKeysAndValuesAreRefusedAndTheStoreIsUnchanged) {
    seed({{"kept", "1"}});
    const Settings before = nvram_getall();
    // The limits are tested from just above: a key of 256 bytes against 255, and a value of 262145
    // bytes against 262144. The huge value is 1048576 bytes, four times the limit.
    struct Case {
        std::string key, value;
        const char *reason;
    } cases[] = {
        {"", "v", "the key is empty"},
        {"a=b", "v", "the key contains '='"},
        {"a\nb", "v", "the key contains a line break"},
        {std::string(NVRAM_MAX_KEY + 1, 'k'), "v", "the key is longer than 255 bytes"},
        {"huge", std::string(1 << 20, 'x'), "the value is longer than 262144 bytes"},
        {"just_over", std::string(NVRAM_MAX_VALUE + 1, 'x'), "the value is longer than 262144 bytes"},
    };
    for (const Case &c : cases) {
        // nvram_check returns the bare reason, while nvram_last_error wraps it in further text,
        // hence the search instead of a comparison.
        EXPECT_STREQ(nvram_check(c.key.c_str(), c.value.c_str()), c.reason);
        EXPECT_EQ(nvram_set(c.key.c_str(), c.value.c_str()), -1) << c.reason;
        EXPECT_NE(std::string(nvram_last_error()).find(c.reason), std::string::npos) << nvram_last_error();
    }
    // just_over was the last case, so the error still kept must name that key.
    EXPECT_NE(std::string(nvram_last_error()).find("\"just_over\""), std::string::npos) << nvram_last_error();
    // Unsetting a malformed key is an error, unlike unsetting a valid key that is not there.
    EXPECT_EQ(nvram_unset("a=b"), -1);
    EXPECT_EQ(nvram_getall(), before);
}

// Both limits are inclusive: exactly NVRAM_MAX_KEY and NVRAM_MAX_VALUE bytes still pass.
TEST_F(NvramApi, LargestKeysAndValuesAreAccepted) {
    const std::string longest_key(NVRAM_MAX_KEY, 'k');
    const std::string value_64k(64 * 1024, 'v'), largest(NVRAM_MAX_VALUE, 'w');
    EXPECT_STREQ(nvram_check(longest_key.c_str(), largest.c_str()), "");
    ASSERT_EQ(nvram_set(longest_key.c_str(), value_64k.c_str()), 0) << nvram_last_error();
    ASSERT_EQ(nvram_set("largest", largest.c_str()), 0) << nvram_last_error();
    EXPECT_EQ(nvram_safe_get(longest_key.c_str()), value_64k);
    EXPECT_EQ(nvram_safe_get("largest"), largest);
}

TEST_F(NvramApi, GetallIsSortedByKey) {
    seed({{"zeta", "3"}, {"alpha", "1"}, {"mid", "line\nbreak"}, {"Alpha", "0"}});
    // The order goes by byte value, so upper case sorts first: "Alpha" before "alpha".
    EXPECT_EQ(nvram_getall(), (Settings{{"Alpha", "0"}, {"alpha", "1"}, {"mid", "line\nbreak"}, {"zeta", "3"}}));
}

// nvram_states compares the named keys with their recorded values and then records the current
// ones, so a change is reported once. When b goes from 2 to 3, the first call returns non-zero and
// the second 0.
TEST_F(NvramApi, StatesReportChangesSinceTheLastLook) {
    seed({{"a", "1"}, {"b", "2"}});
    EXPECT_NE(nvram_states("a b"), 0) << "nothing recorded yet";
    EXPECT_EQ(nvram_states("a b"), 0);
    EXPECT_EQ(nvram_states("  b \t a  "), 0) << "order and extra blanks do not matter";
    ASSERT_EQ(nvram_set("b", "3"), 0);
    EXPECT_NE(nvram_states("a b"), 0);
    EXPECT_EQ(nvram_states("a b"), 0);

    EXPECT_NE(nvram_states("a absent"), 0) << "an absent key has no record yet";
    EXPECT_EQ(nvram_states("a absent"), 0) << "an absent key is recorded as absent";
    ASSERT_EQ(nvram_set("absent", ""), 0);
    EXPECT_EQ(nvram_states("a absent"), 0) << "\"\" reads the same as absent";
    ASSERT_EQ(nvram_set("absent", "x"), 0);
    EXPECT_NE(nvram_states("a absent"), 0);

    // One key without a record is enough for the whole list to report a change, though b still has
    // the value recorded for it.
    nvram_delstates("a");
    EXPECT_NE(nvram_states("a b"), 0) << "the record of a was forgotten";
    EXPECT_EQ(nvram_states("a b"), 0);

    EXPECT_EQ(nvram_state_change("b"), 0) << "one record for both forms";
    ASSERT_EQ(nvram_set("b", "4"), 0);
    EXPECT_NE(nvram_state_change("b"), 0);
    EXPECT_EQ(nvram_state_change("b"), 0);

    EXPECT_EQ(nvram_states(""), 0);
    EXPECT_EQ(nvram_getall(), (Settings{{"a", "1"}, {"absent", "x"}, {"b", "4"}})) << "records are not settings";
}

TEST_F(NvramApi, ClearErasesSettingsAndRecords) {
    seed({{"a", "1"}, {"b", "2"}});
    // Puts an image on flash; without one, the last check of this test would prove nothing.
    ASSERT_EQ(nvram_commit(), 0);
    EXPECT_NE(nvram_states("a"), 0);
    ASSERT_EQ(nvram_clear(), 0);
    EXPECT_TRUE(nvram_getall().empty());
    EXPECT_STREQ(nvram_safe_get("a"), "");
    // The same value as before the clear, so a record that had survived would report no change.
    ASSERT_EQ(nvram_set("a", "1"), 0);
    EXPECT_NE(nvram_states("a"), 0) << "the record went with the clear";
    ASSERT_EQ(nvram_clear(), 0);
    // Forces a fresh open, the moment at which an empty store would be filled from an image.
    nvram_close();
    EXPECT_TRUE(nvram_getall().empty()) << "a cleared store is not filled from the image again";
}

TEST_F(NvramApi, CommitPersistsEverySettingAcrossAWipe) {
    const Settings settings = {
        {"empty", ""}, {"eq", "a=b=c"}, {"multi", "line one\nline two\n"}, {"plain", "1"},
        {"wide", std::string(NVRAM_MAX_VALUE, 'w')},
    };
    seed(settings);
    // Leaves a record for plain. Had it been saved with the image, the same call after the wipe
    // would return 0.
    ASSERT_EQ(nvram_states("plain"), 1);
    ASSERT_EQ(nvram_commit(), 0) << nvram_last_error();
    EXPECT_EQ(mode_of(image()), 0600u) << "the image holds passwords";
    EXPECT_EQ(mode_of(run_dir_), 0700u);

    wipe_running_store();
    // The first call after the wipe opens the store again, which fills it from the image.
    EXPECT_EQ(nvram_getall(), settings);
    EXPECT_EQ(mode_of(run_dir_), 0700u);
    EXPECT_NE(nvram_states("plain"), 0) << "records are not part of the image";
}

TEST_F(NvramApi, OnlyAnEmptyStoreIsFilledFromTheImage) {
    seed({{"k", "saved"}});
    ASSERT_EQ(nvram_commit(), 0);
    wipe_running_store();
    EXPECT_STREQ(nvram_safe_get("k"), "saved");
    // Changes the running store only; the image still says "saved". Loading it into a store that
    // already has settings would undo this write.
    ASSERT_EQ(nvram_set("k", "running"), 0);
    nvram_close();  // a later process opening the same store
    EXPECT_STREQ(nvram_safe_get("k"), "running");
}

TEST_F(NvramApi, ADamagedImageIsSetAsideAndTheStoreStartsEmpty) {
    seed({{"k", "saved"}});
    ASSERT_EQ(nvram_commit(), 0);
    std::string bytes = slurp(image());
    // Flips one bit in the middle and keeps the size, so the checksum has to reveal the damage.
    bytes[bytes.size() / 2] ^= 0x20;
    std::ofstream(image(), std::ios::binary | std::ios::trunc) << bytes;
    wipe_running_store();

    testing::internal::CaptureStderr();
    // A damaged image does not make the open fail: it returns 0, and the warning on stderr tells
    // of the loss.
    EXPECT_EQ(nvram_open(), 0);
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("checksum"), std::string::npos) << warning;
    EXPECT_TRUE(nvram_getall().empty());
    // The bytes are kept unchanged under the new name, and the old name is free, so the next open
    // does not meet the same damage again.
    EXPECT_EQ(slurp(image() + ".damaged"), bytes);
    EXPECT_FALSE(std::filesystem::exists(image()));
}

TEST_F(NvramApi, AsyncCommitWritesTheImageInTheBackground) {
    seed({{"k", "background"}});
    ASSERT_EQ(nvram_async_commit(), 0);
    nvram_internal::ImageRecords records;
    // The records are string_views, so the bytes they were decoded from live outside the loop
    // until the comparison at the end.
    std::string bytes;
    bool written = false;
    // The call returns without waiting for the image, so this polls up to 500 times 10 ms, which
    // is 5 s.
    for (int i = 0; i < 500 && !written; ++i) {
        bytes = slurp(image());
        // A missing file reads as "", which decode_image rejects just like a partly written one;
        // either only means another round.
        written = !*nvram_internal::decode_image(bytes, records) && records.size() == 1;
        if (!written) usleep(10 * 1000);
    }
    ASSERT_TRUE(written) << "no sound image after 5 s; " << bytes.size() << " bytes";
    EXPECT_EQ(records[0], (std::pair<std::string_view, std::string_view>{"k", "background"}));
}

TEST_F(NvramApi, Nvram2fileWritesTheRawValue) {
    const std::string value = "-----BEGIN KEY-----\nabc=\n-----END KEY-----\n";
    seed({{"key_pem", value}});
    std::string path = dir_ + "/out.pem";
    ASSERT_EQ(nvram2file("key_pem", path.c_str()), 0) << nvram_last_error();
    EXPECT_EQ(slurp(path), value);
    EXPECT_EQ(mode_of(path), 0600u);
    // An absent key still succeeds and empties the file, so nothing of the earlier value is left
    // in it.
    ASSERT_EQ(nvram2file("absent", path.c_str()), 0);
    EXPECT_EQ(slurp(path), "");
    // Missing folders are not created; the call fails.
    EXPECT_EQ(nvram2file("key_pem", (dir_ + "/missing/out").c_str()), -1);
    // A certificate beside it is no secret: the mode the caller gives.
    ASSERT_EQ(write_nvram(path.c_str(), "key_pem", 0644), 0) << nvram_last_error();
    EXPECT_EQ(slurp(path), value);
    // The file was already there with mode 0600. A mode passed to open() counts only for a new
    // file, so it has to be applied in another way to arrive at 0644.
    EXPECT_EQ(mode_of(path), 0644u);
}

TEST_F(NvramApi, AReadOnlyHandleServesReadsAndGivesWayToWrites) {
    seed({{"k", "before"}});
    ASSERT_EQ(nvram_commit(), 0);
    wipe_running_store();
    ASSERT_EQ(nvram_internal::open_for_reading(), 0) << "an unfilled store is opened writable and filled";
    EXPECT_STREQ(nvram_safe_get("k"), "before");
    nvram_close();
    // The store is filled by now, so this open can stay read-only.
    ASSERT_EQ(nvram_internal::open_for_reading(), 0);
    const char *before = nvram_safe_get("k");
    EXPECT_STREQ(before, "before");
    // The write has to trade the read-only handle for a writable one by itself, without a close by
    // the caller.
    ASSERT_EQ(nvram_set("k", "after"), 0) << nvram_last_error();
    EXPECT_STREQ(nvram_safe_get("k"), "after");
    // Read through the earlier handle, and still valid after that handle gave way.
    EXPECT_STREQ(before, "before");
}

TEST_F(NvramApi, AnUnusableStoreReadsEmptyAndRefusesWrites) {
    std::string file = dir_ + "/plain-file";
    std::ofstream(file) << "not a directory";
    // A path below a plain file cannot be created even by root, whom permission bits alone would
    // not stop.
    setenv("NVRAM_RUNDIR", (file + "/nvram").c_str(), 1);
    nvram_close();

    EXPECT_EQ(nvram_open(), -1);
    EXPECT_NE(std::string(nvram_last_error()).find(file + "/nvram: Not a directory"), std::string::npos)
        << nvram_last_error();
    // Reads behave as if each key were absent, so callers of nvram_safe_get still get a string,
    // while writes and commits report -1.
    EXPECT_EQ(nvram_get("k"), nullptr);
    ASSERT_NE(nvram_safe_get("k"), nullptr);
    EXPECT_STREQ(nvram_safe_get("k"), "");
    EXPECT_EQ(nvram_set("k", "v"), -1);
    EXPECT_EQ(nvram_commit(), -1);
    EXPECT_NE(nvram_states("k"), 0) << "an unusable store must not let a start be skipped";
    EXPECT_TRUE(nvram_getall().empty());
}

// The store's folder lies in /tmp: one another user owns, or may write, is
// not used (its files could hold that user's settings).
TEST_F(NvramApi, AStoreFolderOthersControlIsRefused) {
    // SetUp only names run_dir_; this write creates the folder and leaves a value that must not
    // show while the folder is spoiled.
    ASSERT_EQ(nvram_set("k", "root's"), 0);
    nvram_close();
    // Giving the folder to another user and back to uid 0 takes root, so the test has to run as
    // root.
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"another owner", [this] { ASSERT_EQ(chown(run_dir_.c_str(), 65534, 65534), 0); }},
        {"writable by others", [this] { ASSERT_EQ(chmod(run_dir_.c_str(), 0777), 0); }},
    };
    for (const auto &[what, spoil] : cases) {
        SCOPED_TRACE(what);
        spoil();
        EXPECT_EQ(nvram_open(), -1);
        EXPECT_NE(std::string(nvram_last_error()).find("another user owns it or may write to it"), std::string::npos)
            << nvram_last_error();
        EXPECT_STREQ(nvram_safe_get("k"), "");
        ASSERT_EQ(chown(run_dir_.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(run_dir_.c_str(), 0700), 0);
        // There was no nvram_close since the refusal: a failed open is not remembered, so this
        // read tries again and finds the value untouched.
        EXPECT_STREQ(nvram_safe_get("k"), "root's");
        // The folder is checked on open, so the next case needs a closed store.
        nvram_close();
    }
}

TEST_F(NvramApi, TheMapGrowsAndOtherProcessesFollow) {
    ASSERT_EQ(nvram_set("first", "1"), 0);
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    // The reader opens the store while it is small, then reads after it grew.
    Child reader([&] {
        char byte;
        if (!nvram_match("first", "1")) return 2;
        // Reports that the store is open, then blocks until the parent has made it grow. The exit
        // codes 1 to 3 tell which step failed.
        if (write(ready[1], "r", 1) != 1 || read(go[0], &byte, 1) != 1) return 3;
        return nvram_match("last", "written") ? 0 : 1;
    });
    char byte;
    // The parent must not write before this byte arrives, or the reader might open the store when
    // it has already grown and have no growth to follow.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const std::string value(NVRAM_MAX_VALUE, 'g');
    const int count = 320;  // 80 MiB: more than the first map holds
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(nvram_set(("big_" + std::to_string(i)).c_str(), value.c_str()), 0) << i << nvram_last_error();
    ASSERT_EQ(nvram_set("last", "written"), 0);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    EXPECT_EQ(reader.wait(), 0);
    EXPECT_EQ(nvram_safe_get("big_0"), value);
    // The 320 large values plus "first" and "last" make 322.
    EXPECT_EQ(nvram_getall().size(), static_cast<size_t>(count + 2));
}

}  // namespace
