// Whole-file writes, reads, folder trees and kernel-file writers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/utils/files.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::spit;
using utils_test::TempDir;

namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat() fails,
// the zeroed struct gives 0.
mode_t mode_of(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A rename over a file brings in another inode, while a rewrite in place keeps the old one.
ino_t inode_of(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    // The iterator promises no order, so the names are sorted before they are compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Files, WriteFileAtomicCreatesWithTheModeAndReplacesWhole) {
    TempDir tmp;
    std::string secret = tmp / "secret";
    std::string script = tmp / "script";
    // The umask belongs to the process and affects the modes of new files, so it is set to a known
    // value here and put back before the checks.
    mode_t old_umask = umask(022);
    ASSERT_EQ(write_file_atomic(secret.c_str(), "key\n", 0600), 0);
    ASSERT_EQ(write_file_atomic(script.c_str(), "#!/bin/sh\n", 0755), 0);
    umask(old_umask);
    EXPECT_EQ(mode_of(secret), 0600u);
    EXPECT_EQ(mode_of(script), 0755u);

    ino_t before = inode_of(secret);
    ASSERT_EQ(write_file_atomic(secret.c_str(), "new", 0600), 0);
    EXPECT_EQ(slurp(secret), "new");
    EXPECT_NE(inode_of(secret), before) << "replaced by rename, not rewritten in place";
    EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"script", "secret"})) << "no temporary file left";
    // A missing parent folder is an error; it is not created on the way.
    EXPECT_EQ(write_file_atomic((tmp / "no/such/dir/f").c_str(), "x"), -1);
}

TEST(Files, ReadersSeeTheOldOrTheNewFileNeverHalf) {
    TempDir tmp;
    std::string path = tmp / "conf";
    // Each text repeats one letter for 1 MiB, so a short read or a mix of both equals neither.
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    ASSERT_EQ(write_file_atomic(path.c_str(), a), 0);
    pid_t writer = fork();
    if (writer == 0) {
        for (int i = 0; i < 200; ++i)
            write_file_atomic(path.c_str(), i % 2 ? a : b);
        // _exit() ends the child without running the exit handlers and stream flushes it inherited
        // from the test process.
        _exit(0);
    }
    for (int i = 0; i < 200; ++i) {
        // A failed read becomes the empty string and so counts as not whole: the path must exist
        // at every moment, also during a replacement.
        std::string seen = read_file(path.c_str()).value_or("");
        bool whole = seen == a || seen == b;
        if (!whole) {
            // FAIL() returns from the test at once, so the writer is stopped and reaped first;
            // otherwise it would go on writing in a folder that is being removed.
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            FAIL() << "read " << seen.size() << " bytes of a mixed or partial file";
        }
    }
    waitpid(writer, nullptr, 0);
}

TEST(Files, ReadFileAndExistence) {
    TempDir tmp;
    spit(tmp / "f", std::string("a\0b", 3));
    EXPECT_EQ(read_file((tmp / "f").c_str()), std::string("a\0b", 3));
    EXPECT_EQ(read_file((tmp / "missing").c_str()), std::nullopt);
    EXPECT_NE(read_file("/proc/self/stat"), std::nullopt);  // size 0 in stat, read to the end
    EXPECT_TRUE(f_exists((tmp / "f").c_str()));
    EXPECT_FALSE(f_exists((tmp / "missing").c_str()));
    EXPECT_FALSE(f_exists(nullptr));
    EXPECT_TRUE(ifexists("lo"));
    EXPECT_FALSE(ifexists("velmar-none0"));
    EXPECT_FALSE(ifexists(""));
}

TEST(Files, MkdirPCreatesTheWholeTree) {
    TempDir tmp;
    std::string deep = tmp / "a/b/c";
    mode_t old_umask = umask(022);
    // The mode applies to the folders created on the way as well as to the last one; both a and
    // a/b/c are checked.
    EXPECT_EQ(mkdir_p(deep.c_str(), 0700), 0);
    umask(old_umask);
    EXPECT_EQ(mode_of(tmp / "a"), 0700u);
    EXPECT_EQ(mode_of(deep), 0700u);
    EXPECT_EQ(mkdir_p(deep.c_str()), 0) << "an existing tree is fine";
    EXPECT_EQ(mkdir_p((tmp / "a/b/c/").c_str()), 0);
    spit(tmp / "file", "");
    EXPECT_EQ(mkdir_p((tmp / "file/sub").c_str()), -1);
    // An existing folder at the end of the path is a success, but an existing plain file there is
    // not.
    EXPECT_EQ(mkdir_p((tmp / "file").c_str()), -1);
}

TEST(Files, WriteprocWritesExistingFilesOnly) {
    TempDir tmp;
    std::string knob = tmp / "knob";
    spit(knob, "0\n");
    EXPECT_EQ(writeproc(knob.c_str(), "1"), 0);
    // The old "0\n" is gone completely, and no line break is added to the value.
    EXPECT_EQ(slurp(knob), "1");
    EXPECT_EQ(writeproc((tmp / "absent").c_str(), "1"), -1);
    EXPECT_FALSE(f_exists((tmp / "absent").c_str()));
    // The value comes first; the format and its arguments build the path.
    EXPECT_EQ(writevaproc("7", "%s/%s", tmp.path().c_str(), "knob"), 0);
    EXPECT_EQ(slurp(knob), "7");
    // A name under /proc/sys cannot climb out of it.
    std::string climb = "../.." + knob;
    // From /proc/sys, two steps up lead to the root and then to knob, which exists and could be
    // written; the net variant needs one step more. The refusal is therefore due to the path and
    // not to a missing file.
    EXPECT_EQ(writeprocsys(climb.c_str(), "9"), -1);
    EXPECT_EQ(writeprocsysnet(("../" + climb).c_str(), "9"), -1);
    EXPECT_EQ(slurp(knob), "7");
}

TEST(Files, WriteprocsysReachesTheKernel) {
    // In a private network namespace, so the host's settings stay as they are.
    auto r = run_in_child([] {
        // If unshare() fails, its message becomes the report, so the check below fails with the
        // reason instead of the child changing the host's setting.
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("unshare failed: ") + strerror(errno);
        int rc = writeprocsysnet("ipv4/conf/lo/forwarding", "1");
        return std::to_string(rc) + " " + read_file("/proc/sys/net/ipv4/conf/lo/forwarding").value_or("?");
    });
    // The report is the return code 0, a space, and the kernel's file as read back, which ends in
    // a line break.
    EXPECT_EQ(r.report, "0 1\n");
}

}  // namespace
