// Root's writes into a shared temporary folder (sticky, writable by all, as
// /tmp): a name another user planted there first (a link to a file of root's,
// a file or FIFO of their own, a second name of root's file, a folder) never
// makes root write, truncate or append elsewhere, nor use that user's folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/utils/airbag.h"
#include "platform/utils/exec.h"
#include "platform/utils/file_append.h"
#include "platform/utils/file_lock.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/own_file.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::spit;
using utils_test::TempDir;

namespace {

constexpr uid_t NOBODY = 65534;
constexpr const char *PRECIOUS = "root's own\n";

// A shared folder with a file of root's in it, and names planted by nobody.
class SharedTmp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
        ASSERT_EQ(chmod(tmp.path().c_str(), 01777), 0);
        victim = tmp / "victim";
        spit(victim, PRECIOUS);
    }

    // Runs a shell line as nobody in the shared folder.
    void as_nobody(const std::string &script) {
        auto r = run_in_child([&] {
            if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0 || chdir(tmp.path().c_str()) != 0) return std::string("no");
            execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
            return std::string("no sh");
        });
        ASSERT_EQ(r.status, 0) << script << ": " << r.report;
    }

    TempDir tmp;
    std::string victim;
};

// The ways root writes a file named by its callers; each returns true when
// it reports having written to path (the log and the crash report say
// nothing: what the files hold afterwards tells).
struct Writer {
    const char *what;
    std::function<bool(const std::string &)> write;
};

const Writer WRITERS[] = {
    {"command output >", [](const std::string &path) {
         const char *argv[] = {"echo", "written", nullptr};
         return _evalpid(argv, (">" + path).c_str(), 0, nullptr) == 0;
     }},
    {"command output >>", [](const std::string &path) {
         const char *argv[] = {"echo", "written", nullptr};
         return _evalpid(argv, (">>" + path).c_str(), 0, nullptr) == 0;
     }},
    {"append_to_file", [](const std::string &path) { return append_to_file(path.c_str(), "written\n") == 0; }},
    {"can_append", [](const std::string &path) { return can_append(path.c_str()); }},
    {"lock file", [](const std::string &path) {
         int fd = lock_file_wait(path.c_str(), 0);
         lock_file_mark(fd, "written");
         unlock_file(fd);
         return fd >= 0;
     }},
    {"log file", [](const std::string &path) {
         auto r = run_in_child([&] {
             setenv("VELMAR_LOG_FILE", path.c_str(), 1);
             vl_loginfo("test", "written");
             return std::string();
         });
         return r.status != 0;
     }},
    {"crash file", [](const std::string &path) {
         run_in_child([&] {
             int null = open("/dev/null", O_WRONLY);
             dup2(null, STDERR_FILENO);
             setenv("VELMAR_CRASH_FILE", path.c_str(), 1);
             airbag_init();
             raise(SIGSEGV);
             return std::string();
         });
         return false;
     }},
};

// Names planted under "out", each as an attacker would leave it.
struct Plant {
    const char *what;
    std::string nobody_script;  // run as nobody in the folder; empty: root links the victim there
    const char *left;           // what "out" must still hold afterwards (null: not a file to read)
};

TEST_F(SharedTmp, PlantedNamesAreNeverWrittenThrough) {
    const Plant plants[] = {
        {"link to root's file", "ln -s " + victim + " out", nullptr},
        {"nobody's file", "echo mine > out", "mine\n"},
        {"nobody's FIFO", "mkfifo out", nullptr},
        // Where hard links are not protected, anyone may give root's file a second name.
        {"second name of root's file", "", PRECIOUS},
    };
    const std::string out = tmp / "out";
    for (const Plant &plant : plants) {
        for (const Writer &writer : WRITERS) {
            SCOPED_TRACE(std::string(plant.what) + ", " + writer.what);
            unlink(out.c_str());
            if (plant.nobody_script.empty()) {
                ASSERT_EQ(link(victim.c_str(), out.c_str()), 0);
            } else {
                as_nobody(plant.nobody_script);
            }
            EXPECT_FALSE(writer.write(out));
            EXPECT_EQ(slurp(victim), PRECIOUS);
            if (plant.left) {
                EXPECT_EQ(slurp(out), plant.left);
            }
        }
    }
}

// The same writers with a fresh name, or root's own file: they write.
TEST_F(SharedTmp, RootsOwnFilesAreWritten) {
    EXPECT_TRUE(WRITERS[0].write(tmp / "fresh"));
    EXPECT_EQ(slurp(tmp / "fresh"), "written\n");
    EXPECT_TRUE(WRITERS[2].write(tmp / "fresh"));
    EXPECT_EQ(slurp(tmp / "fresh"), "written\nwritten\n");
    int fd = open_own_file("/dev/null", OwnFileWrite::Truncate, 0644);
    EXPECT_GE(fd, 0) << "devices are taken as they are";
    close(fd);
}

// Scripts root runs from the shared folder: only its own, with one name,
// that nobody else may write.
TEST_F(SharedTmp, OnlyRootsOwnScriptsAreRun) {
    const std::string script = tmp / "rules.sh";
    struct Case {
        const char *what;
        std::function<void()> make;
        bool own;
    };
    const Case cases[] = {
        {"root's own", [&] { spit(script, "#!/bin/sh\n"), chmod(script.c_str(), 0700); }, true},
        {"root's, group-writable", [&] { spit(script, "#!/bin/sh\n"), chmod(script.c_str(), 0770); }, false},
        {"root's, writable by all", [&] { spit(script, "#!/bin/sh\n"), chmod(script.c_str(), 0757); }, false},
        {"nobody's", [&] { as_nobody("printf '#!/bin/sh\\n' > rules.sh && chmod 700 rules.sh"); }, false},
        {"link to root's script", [&] { ASSERT_EQ(symlink(victim.c_str(), script.c_str()), 0); }, false},
        {"second name of root's script", [&] { ASSERT_EQ(link(victim.c_str(), script.c_str()), 0); }, false},
        {"missing", [] {}, false},
    };
    ASSERT_EQ(chmod(victim.c_str(), 0700), 0);
    for (const Case &c : cases) {
        unlink(script.c_str());
        c.make();
        EXPECT_EQ(own_script(script.c_str()), c.own) << c.what;
    }
}

// A folder nobody made (or linked) before root creates its own is moved
// aside: root's folder is a new one, with its mode, and nothing of nobody's
// is in it.
TEST_F(SharedTmp, PlantedFoldersAreMovedAsideForRootsOwn) {
    as_nobody("mkdir -m 777 ppp && echo evil > ppp/ip-up && mkdir mine && ln -s mine cron.d");
    for (const char *name : {"ppp", "cron.d"}) {
        SCOPED_TRACE(name);
        const std::string dir = tmp / name;
        ASSERT_EQ(mkdir_p(dir.c_str(), 0755), 0);
        struct stat st {};
        ASSERT_EQ(lstat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
    int kept = 0;
    for (const auto &entry : std::filesystem::directory_iterator(tmp.path()))
        kept += entry.path().filename().string().find(".untrusted.") != std::string::npos;
    EXPECT_EQ(kept, 2) << "nobody's folder and link are kept aside, not deleted";

    // Root's own folder, and one inside a folder that is not shared, are kept.
    const std::string own = tmp / "ppp/peers";
    ASSERT_EQ(mkdir_p(own.c_str(), 0700), 0);
    spit(own + "/kept", "x");
    ASSERT_EQ(mkdir_p(own.c_str(), 0700), 0);
    EXPECT_EQ(slurp(own + "/kept"), "x");
}

}  // namespace
