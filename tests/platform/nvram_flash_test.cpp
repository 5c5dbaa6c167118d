// The persistent image on flash: an image that exists but cannot be read is
// read again by the next process and never overwritten unseen; commits that
// were killed leave no temporary images behind; a commit that changes
// nothing writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_image.h"
#include "tests/platform/nvram_test_support.h"

namespace {

using nvram_test::Child;
using nvram_test::slurp;
using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr uid_t NOBODY = 65534;
constexpr const char *UNREADABLE_WARNING = "cannot read the settings image";

Settings records_of(const std::string &bytes) {
    nvram_internal::ImageRecords records;
    if (*nvram_internal::decode_image(bytes, records)) return {{"(not a sound image)", ""}};
    Settings settings;
    for (const auto &[key, value] : records) settings.emplace_back(key, value);
    return settings;
}

class NvramFlash : public nvram_test::LoggedStoreTest {
protected:
    // Commits settings to a fresh image and wipes the running store, as a
    // reboot leaves it; the image's bytes.
    std::string saved_image(const Settings &settings) {
        for (const auto &[key, value] : settings) EXPECT_EQ(nvram_set(key.c_str(), value.c_str()), 0);
        EXPECT_EQ(nvram_commit(), 0) << nvram_last_error();
        wipe_running_store();
        return slurp(image());
    }

    std::vector<std::string> flash_files() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(flash_dir_))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

};

// Where the store under test lives: its folder (run/ and flash/ inside) and
// the image.
struct Paths {
    std::string dir, image;
};

// Ways the image stays unreadable for one process. Each runs `body` in a
// child, after the store was opened there without the image, with the
// child's standard error going to dir/child.err; the child's exit status.
struct Cause {
    const char *name;
    int (*run)(const Paths &paths, int (*body)());
};

// The child's standard error goes to a file the test reads afterwards.
bool stderr_to(const std::string &path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0 && dup2(fd, STDERR_FILENO) >= 0 && close(fd) == 0;
}

// No permission: the child is an unprivileged user that owns the store's
// folders but may not read the image.
int without_permission(const Paths &paths, int (*body)()) {
    for (const std::string &path : {paths.dir, paths.dir + "/flash", paths.image})
        if (chown(path.c_str(), NOBODY, NOBODY) != 0) return 100;
    chmod(paths.image.c_str(), 0);
    Child child([&] {
        if (!stderr_to(paths.dir + "/child.err") || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) return 101;
        nvram_close();
        return nvram_open() == 0 ? body() : 102;
    });
    int status = child.wait();
    chmod(paths.image.c_str(), 0600);
    // The running store the child made is root's again: root refuses a store
    // folder another user owns.
    std::error_code ec;
    chown((paths.dir + "/run").c_str(), 0, 0);
    for (const auto &entry : std::filesystem::directory_iterator(paths.dir + "/run", ec))
        chown(entry.path().c_str(), 0, 0);
    return status;
}

// A descriptor limit: the lowest limit under which the store itself opens
// leaves no descriptor for reading the image. The limit is lifted again once
// the store is open.
int at_descriptor_limit(const Paths &paths, int (*body)()) {
    Child child([&] {
        rlimit before{};
        if (!stderr_to(paths.dir + "/child.err") || getrlimit(RLIMIT_NOFILE, &before) != 0) return 101;
        for (rlim_t limit = 4; limit < 64; ++limit) {
            rlimit lim{limit, before.rlim_max};
            if (setrlimit(RLIMIT_NOFILE, &lim) != 0) return 102;
            nvram_close();
            const int rc = nvram_open();
            setrlimit(RLIMIT_NOFILE, &before);
            if (rc == 0) return body();
        }
        return 103;
    });
    return child.wait();
}

constexpr Cause CAUSES[] = {{"permission", without_permission}, {"descriptor limit", at_descriptor_limit}};

// What a boot that found no settings does: writes defaults.
int write_defaults() {
    if (*nvram_safe_get("k")) return 10;
    return nvram_set("k", "factory") == 0 && nvram_set("written_meanwhile", "1") == 0 ? 0 : 11;
}

int write_defaults_and_commit() {
    if (int rc = write_defaults()) return rc;
    return nvram_commit() == 0 ? 0 : 12;
}

TEST_F(NvramFlash, AnUnreadableImageIsReadAgainByTheNextProcess) {
    for (const Cause &cause : CAUSES) {
        SCOPED_TRACE(cause.name);
        saved_image({{"k", "saved"}, {"only_in_image", "1"}});
        ASSERT_EQ(cause.run({dir_, image()}, write_defaults), 0);
        EXPECT_NE(slurp(dir_ + "/child.err").find(UNREADABLE_WARNING), std::string::npos)
            << slurp(dir_ + "/child.err");
        EXPECT_NE(slurp(log_).find(UNREADABLE_WARNING), std::string::npos) << slurp(log_);

        nvram_close();  // the next process
        EXPECT_STREQ(nvram_safe_get("k"), "saved") << "the image's values win over those written without it";
        EXPECT_STREQ(nvram_safe_get("only_in_image"), "1");
        EXPECT_STREQ(nvram_safe_get("written_meanwhile"), "1");
        wipe_running_store();
    }
}

TEST_F(NvramFlash, ACommitSetsAnUnloadedImageAsideAndNeverReplacesAnEarlierOne) {
    for (const Cause &cause : CAUSES) {
        SCOPED_TRACE(cause.name);
        std::filesystem::remove_all(flash_dir_);
        const std::string good = saved_image({{"k", "saved"}});
        ASSERT_EQ(cause.run({dir_, image()}, write_defaults_and_commit), 0);
        EXPECT_NE(slurp(dir_ + "/child.err").find("was never loaded"), std::string::npos)
            << slurp(dir_ + "/child.err");
        EXPECT_EQ(slurp(image() + ".unread"), good) << "the unread image is kept whole";
        const Settings reset = {{"k", "factory"}, {"written_meanwhile", "1"}};
        EXPECT_EQ(records_of(slurp(image())), reset);
        nvram_close();
        EXPECT_STREQ(nvram_safe_get("k"), "factory") << "the commit's own image is not loaded over the store";

        // Again (the flash fails once more): the first set-aside image stays.
        const std::string second = slurp(image());
        wipe_running_store();
        ASSERT_EQ(cause.run({dir_, image()}, write_defaults_and_commit), 0);
        EXPECT_EQ(slurp(image() + ".unread"), good);
        EXPECT_EQ(slurp(image() + ".unread.1"), second);
        wipe_running_store();
    }
}

// Temporary images have the image's hidden name and six more characters;
// only those go, before every commit and when the boot asks.
TEST_F(NvramFlash, TemporariesOfInterruptedCommitsAreRemoved) {
    const std::pair<const char *, std::function<void()>> triggers[] = {
        {"commit", [] { ASSERT_EQ(nvram_commit(), 0) << nvram_last_error(); }},
        {"boot", [] { nvram_remove_stale_temporaries(); }},
    };
    for (const auto &[name, trigger] : triggers) {
        SCOPED_TRACE(name);
        ASSERT_EQ(nvram_set("k", "v"), 0);
        ASSERT_EQ(nvram_commit(), 0);
        for (const char *file : {".nvram.img.Ab12Cd", ".nvram.img.zzzzzz", ".nvram.img.keep", "notes"})
            std::ofstream(flash_dir_ + "/" + file) << std::string(4096, 'x');
        trigger();
        EXPECT_EQ(flash_files(), (std::vector<std::string>{".nvram.img.keep", "notes", "nvram.img"}));
        EXPECT_NE(slurp(log_).find("left by an interrupted commit"), std::string::npos);
    }
}

// Commits killed at every stage leave the image whole; the next commit
// leaves nothing else in the flash folder.
TEST_F(NvramFlash, KilledCommitsLeaveAWholeImageAndNoLeftovers) {
    const std::string big(200 * 1024, 'b');
    for (int i = 0; i < 16; ++i) ASSERT_EQ(nvram_set(("big" + std::to_string(i)).c_str(), big.c_str()), 0);
    ASSERT_EQ(nvram_commit(), 0);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(nvram_set("round", std::to_string(round).c_str()), 0);
        Child child([] {
            for (;;) nvram_commit();
            return 0;
        });
        usleep(static_cast<useconds_t>(1000 + round * 1500));
        kill(child.pid(), SIGKILL);
        EXPECT_EQ(child.wait(), 128 + SIGKILL);
        const size_t records = records_of(slurp(image())).size();  // 1 for an unsound image
        EXPECT_TRUE(records == 16 || records == 17) << "round " << round << ": " << records << " records";
    }
    ASSERT_EQ(nvram_commit(), 0);
    EXPECT_EQ(flash_files(), (std::vector<std::string>{"nvram.img"}));
}

// Not a fault but flash wear: a commit with nothing changed writes nothing
// (and says so on the debug line); a change is written.
TEST_F(NvramFlash, AnUnchangedCommitWritesNothing) {
    auto inode = [this] {
        struct stat st {};
        EXPECT_EQ(stat(image().c_str(), &st), 0);
        return st.st_ino;
    };
    ASSERT_EQ(nvram_set("k", "v"), 0);
    ASSERT_EQ(nvram_commit(), 0);
    const ino_t first = inode();
    setenv("VELMAR_DEBUG", "1", 1);
    nvram_test::CliResult r = cli({"commit"});
    unsetenv("VELMAR_DEBUG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("commit skipped"), std::string::npos) << r.err;
    EXPECT_EQ(inode(), first) << "the image was written again";

    ASSERT_EQ(nvram_set("k", "changed"), 0);
    ASSERT_EQ(nvram_commit(), 0);
    EXPECT_NE(inode(), first);
    EXPECT_EQ(records_of(slurp(image())), (Settings{{"k", "changed"}}));
}

}  // namespace
