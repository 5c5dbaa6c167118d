// Module loading: which module tool runs, with which argument, in which order.
// The tools are recording scripts placed first in PATH; the module tree and
// the loaded-module folder are private folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/utils/exec.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::spit;
using utils_test::TempDir;

namespace {

class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"insmod", "rmmod"}) {
            std::string shim = tmp / tool;
            // The path of the calls file is fixed when the script is written, whereas $0 and $*
            // are filled in at each run. Appending keeps the calls in the order they were made.
            spit(shim, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> " + (tmp / "calls") + "\n");
            chmod(shim.c_str(), 0755);
        }
        std::filesystem::create_directories(tree + "/kernel/net/extra");
        std::filesystem::create_directories(tree + "/kernel/fs");
        std::filesystem::create_directories(tmp / "elsewhere");
        // The loaded folder spells the name with an underscore and the .ko file with a hyphen, so
        // the lookup has to treat the two as the same.
        std::filesystem::create_directories(loaded + "/already_in");
        for (const char *ko : {"/kernel/net/extra/foo-bar.ko", "/kernel/fs/baz.ko", "/kernel/fs/already-in.ko"})
            spit(tree + ko, "");
        spit(tmp / "elsewhere/linked.ko", "");
        // linked.ko can be reached only through this link, which shows whether the search walks
        // into linked folders.
        std::filesystem::create_directory_symlink(tmp / "elsewhere", tree + "/build");
    }

    // Runs f with the shims first in PATH; the recorded calls.
    std::string calls(const std::function<void()> &f) {
        run_in_child([&] {
            setenv("PATH", (tmp.path() + ":" + getenv("PATH")).c_str(), 1);
            setenv("VELMAR_LOG_FILE", (tmp / "log").c_str(), 1);
            f();
            return std::string();
        });
        return slurp(tmp / "calls");
    }

    // Has to stay ahead of tree and loaded: members are initialised in the order of declaration,
    // and both paths are built from it.
    TempDir tmp;
    std::string tree = tmp / "lib/modules/test";
    std::string loaded = tmp / "sys/module";
};

TEST_F(Modules, InsmodLoadsFoundModulesInListOrderAndSkipsTheRest) {
    std::string recorded = calls([&] {
        // baz comes first because the list says so, and foo_bar finds foo-bar.ko. The next three
        // are passed over quietly: absent from the tree, already loaded, or behind the link. The
        // name with slashes is refused with a log line although its last part names a real module.
        insmod_from("baz foo_bar missing already-in linked ../fs/baz", tree.c_str(), loaded.c_str());
    });
    EXPECT_EQ(recorded, "insmod " + tree + "/kernel/fs/baz.ko\n" +
                            "insmod " + tree + "/kernel/net/extra/foo-bar.ko\n");
    EXPECT_EQ(slurp(tmp / "log"), "modules: bad module name skipped: ../fs/baz\n");
}

// A module the tree lacks is no failure; a module the tool refuses is.
TEST_F(Modules, InsmodReportsWhetherTheToolFailed) {
    auto answers = run_in_child([&] {
        setenv("PATH", (tmp.path() + ":" + getenv("PATH")).c_str(), 1);
        setenv("VELMAR_LOG_FILE", (tmp / "log").c_str(), 1);
        const int missing = insmod_from("missing already-in", tree.c_str(), loaded.c_str());
        const int loaded_ok = insmod_from("baz", tree.c_str(), loaded.c_str());
        // From here on the tool itself fails, so the next call can tell a refusal from a skipped
        // name.
        spit(tmp / "insmod", "#!/bin/sh\nexit 1\n");
        const int refused = insmod_from("missing foo_bar", tree.c_str(), loaded.c_str());
        return std::to_string(missing) + " " + std::to_string(loaded_ok) + " " + std::to_string(refused);
    });
    EXPECT_EQ(answers.report, "0 0 1");
}

TEST_F(Modules, RmmodRunsOnlyForLoadedModules) {
    std::string recorded = calls([&] { rmmod_from("baz already-in missing", loaded.c_str()); });
    // The tool gets the name as the list spells it, with the hyphen, although the loaded folder is
    // already_in.
    EXPECT_EQ(recorded, "rmmod already-in\n");
}

TEST_F(Modules, NothingToDoRunsNothing) {
    std::string recorded = calls([&] {
        insmod_from("", tree.c_str(), loaded.c_str());
        insmod_from(nullptr, tree.c_str(), loaded.c_str());
        rmmod_from("  ", loaded.c_str());
    });
    // Empty, null and blank lists all end without starting a tool, so nothing has been recorded.
    EXPECT_EQ(recorded, "");
}

}  // namespace
