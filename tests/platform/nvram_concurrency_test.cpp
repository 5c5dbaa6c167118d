// The settings store under many processes at once: concurrent writers lose
// nothing, readers never see half a value, an empty store is filled from the
// image once, and a writer killed mid-batch leaves every key whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/platform/nvram_test_support.h"

namespace {

using nvram_test::Child;

// Children block on it until the test releases them all at once.
struct StartGate {
    int fds[2] = {-1, -1};
    StartGate() { EXPECT_EQ(pipe(fds), 0); }
    ~StartGate() {
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    void wait() const {
        char byte;
        close(fds[1]);
        while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    void open_gate() {  // end of file wakes every child
        close(fds[1]);
        fds[1] = -1;
    }
};

std::string key_of(int writer, int n) {
    char key[32];
    snprintf(key, sizeof key, "w%d_k%d", writer, n);
    return key;
}

class NvramConcurrency : public nvram_test::StoreTest {};

TEST_F(NvramConcurrency, ThirtyTwoCommandsSettingAtOnceLoseNothing) {
    constexpr int writers = 32, keys_each = 10;
    StartGate gate;
    std::vector<Child> children;
    for (int w = 0; w < writers; ++w) {
        children.emplace_back([&] {
            gate.wait();
            std::vector<std::string> args = {VELMAR_BIN_DIR "/nvram", "set"};
            for (int n = 0; n < keys_each; ++n) args.push_back(key_of(w, n) + "=value of " + key_of(w, n));
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            return 127;
        });
    }
    gate.open_gate();
    for (Child &child : children) EXPECT_EQ(child.wait(), 0);
    auto all = nvram_getall();
    ASSERT_EQ(all.size(), static_cast<size_t>(writers * keys_each));
    for (const auto &[key, value] : all) EXPECT_EQ(value, "value of " + key);
}

TEST_F(NvramConcurrency, ReadersDuringAWriterSeeOnlyWholeValues) {
    const std::string first(40000, 'a'), second(60001, 'b');
    ASSERT_EQ(nvram_set("shared", first.c_str()), 0);
    Child writer([&] {
        for (unsigned i = 0;; ++i)
            if (nvram_set("shared", (i % 2 ? first : second).c_str()) != 0) return 1;
    });
    // Each reader must see both values (so it did read during the writes)
    // and nothing else; 2 means it never saw the value change.
    std::vector<Child> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            bool saw_first = false, saw_second = false;
            for (int i = 0; i < 200000 && !(saw_first && saw_second && i >= 1000); ++i) {
                const char *value = nvram_safe_get("shared");
                size_t size = strlen(value);
                if (size == first.size() && first == value) saw_first = true;
                else if (size == second.size() && second == value) saw_second = true;
                else return 1;
            }
            return saw_first && saw_second ? 0 : 2;
        });
    }
    for (Child &reader : readers) EXPECT_EQ(reader.wait(), 0);
    kill(writer.pid(), SIGKILL);
    EXPECT_EQ(writer.wait(), 128 + SIGKILL);
}

TEST_F(NvramConcurrency, ManyProcessesOpeningAnEmptyStoreFillItOnce) {
    constexpr int openers = 16;
    for (int i = 0; i < openers; ++i) ASSERT_EQ(nvram_set(("seed_" + std::to_string(i)).c_str(), "saved"), 0);
    ASSERT_EQ(nvram_set("untouched", "saved"), 0);
    ASSERT_EQ(nvram_commit(), 0);
    wipe_running_store();
    // Each opener changes its own key as soon as its store is open: a second
    // fill after any of those writes would bring "saved" back.
    StartGate gate;
    std::vector<Child> children;
    for (int i = 0; i < openers; ++i) {
        children.emplace_back([&] {
            gate.wait();
            return nvram_set(("seed_" + std::to_string(i)).c_str(), "changed") == 0 ? 0 : 1;
        });
    }
    gate.open_gate();
    for (Child &child : children) EXPECT_EQ(child.wait(), 0);
    for (int i = 0; i < openers; ++i) EXPECT_STREQ(nvram_safe_get(("seed_" + std::to_string(i)).c_str()), "changed");
    EXPECT_STREQ(nvram_safe_get("untouched"), "saved");
}

TEST_F(NvramConcurrency, ReaderSlotsOfKilledProcessesAreReclaimed) {
    ASSERT_EQ(nvram_set("k", "v"), 0);
    // More killed readers than the reader table has slots (daemons stopped
    // with SIGKILL never release theirs).
    for (int i = 0; i < 520; ++i) {
        Child reader([] {
            nvram_safe_get("k");
            raise(SIGKILL);
            return 0;
        });
        ASSERT_EQ(reader.wait(), 128 + SIGKILL);
    }
    nvram_test::CliResult r = cli({"get", "k"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "v\n");
    Child reader([] { return nvram_match("k", "v") ? 0 : 1; });
    EXPECT_EQ(reader.wait(), 0) << nvram_last_error();
}

TEST_F(NvramConcurrency, AWriterKilledMidBatchLeavesEveryKeyWhole) {
    constexpr int keys = 40;
    const std::string values[] = {std::string(64 * 1024, 'o'), std::string(70000, 'x'), std::string(90000, 'y')};
    for (int i = 0; i < keys; ++i) ASSERT_EQ(nvram_set(key_of(0, i).c_str(), values[0].c_str()), 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Batches of sets alternating between two new values; "round" tells
        // how far the writer got.
        Child writer([&] {
            for (int round = 1;; ++round) {
                for (int i = 0; i < keys; ++i)
                    if (nvram_set(key_of(0, i).c_str(), values[1 + round % 2].c_str()) != 0) return 1;
                nvram_seti("round", round);
            }
        });
        // Once a batch is done the writer is straight into the next one.
        const int wanted = nvram_geti("round") + 2;
        int seen = 0;
        for (int i = 0; i < 1000 && seen < wanted; ++i) {
            seen = nvram_geti("round");
            if (seen < wanted) usleep(5000);
        }
        ASSERT_GE(seen, wanted) << "the writer did not get through two batches in 5 s";
        kill(writer.pid(), SIGKILL);
        ASSERT_EQ(writer.wait(), 128 + SIGKILL);

        nvram_close();  // as a process opening the store afterwards
        ASSERT_EQ(nvram_open(), 0) << nvram_last_error();
        for (int i = 0; i < keys; ++i) {
            std::string value = nvram_safe_get(key_of(0, i).c_str());
            EXPECT_TRUE(value == values[0] || value == values[1] || value == values[2])
                << key_of(0, i) << " holds " << value.size() << " bytes";
        }
        ASSERT_EQ(nvram_set("after_kill", "ok"), 0) << nvram_last_error();
        nvram_test::CliResult shown = cli({"get", "after_kill"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, "ok\n");
    }
}

}  // namespace
