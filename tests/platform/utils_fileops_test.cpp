// Folders of shared discs that root changes or binds: reached only without
// symbolic links, so a link planted in a share (or swapped in after the
// share's path was checked) leads root nowhere else.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/utils/fileops.h"
#include "platform/utils/mounts.h"
#include "tests/platform/utils_test_support.h"

namespace {

using utils_test::TempDir;

// tmp/real (a folder), tmp/link -> real, tmp/up -> tmp (a linked parent).
struct SharedDisc {
    TempDir tmp;
    std::string real = tmp.path() + "/real", link = tmp.path() + "/link", via_parent = tmp.path() + "/up/real";
    SharedDisc() {
        EXPECT_EQ(mkdir(real.c_str(), 0755), 0);
        EXPECT_EQ(symlink(real.c_str(), link.c_str()), 0);
        EXPECT_EQ(symlink(tmp.path().c_str(), (tmp.path() + "/up").c_str()), 0);
    }
};

struct stat stat_of(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(FolderNoLinks, GrantToGroupRefusesALinkAnywhereInThePath) {
    SharedDisc disc;
    const struct stat before = stat_of(disc.real);
    for (const std::string &path : {disc.link, disc.via_parent}) {
        errno = 0;
        EXPECT_EQ(grant_folder_to_group(path.c_str(), 990), -1) << path;
        EXPECT_EQ(errno, ELOOP) << path;
        const struct stat now = stat_of(disc.real);
        EXPECT_EQ(now.st_gid, before.st_gid) << path;
        EXPECT_EQ(now.st_mode, before.st_mode) << path;
    }
    ASSERT_EQ(grant_folder_to_group(disc.real.c_str(), 990), 0) << strerror(errno);
    const struct stat granted = stat_of(disc.real);
    EXPECT_EQ(granted.st_gid, 990u);
    EXPECT_EQ(granted.st_mode & 07777, 02775u);
    errno = 0;
    EXPECT_EQ(grant_folder_to_group((disc.tmp.path() + "/missing").c_str(), 990), -1);
    EXPECT_EQ(errno, ENOENT);
}

// In a mount namespace of its own (a forked child), so nothing is bound on
// the host: the folder itself is bound, a link to it is not.
TEST(FolderNoLinks, BindMountTakesTheFolderAndRefusesALink) {
    SharedDisc disc;
    utils_test::spit(disc.real + "/song", "la\n");
    const std::string target = disc.tmp.path() + "/home", other = disc.tmp.path() + "/other";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    utils_test::ChildResult r = utils_test::run_in_child([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace: ") + strerror(errno);
        std::string report;
        if (bind_mount(disc.real.c_str(), target.c_str()) != 0)
            report += std::string("the folder was not bound: ") + strerror(errno) + "\n";
        else if (utils_test::slurp(target + "/song") != "la\n")
            report += "the bound folder does not show the disc's file\n";
        for (const std::string &source : {disc.link, disc.via_parent}) {
            errno = 0;
            if (bind_mount(source.c_str(), other.c_str()) == 0)
                report += source + " was bound through its link\n";
            else if (errno != ELOOP)
                report += source + ": " + strerror(errno) + " instead of ELOOP\n";
        }
        return report;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.report, "");
}

}  // namespace
