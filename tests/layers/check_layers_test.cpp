// The floors: scripts/check-layers.sh finds no include pointing up in this
// tree, and it does find each kind of upward or sideways include planted in a
// small tree of its own (and in a copy of this one).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/host_command.h"
#include "tests/harness/test_data.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Taken from the source tree and not from the folder being checked, so scratch trees need no copy
// of the script.
const std::string CHECKER = std::string(VELMAR_SOURCE_DIR) + "/scripts/check-layers.sh";

harness::RunResult check(const fs::path &root) { return harness::run_host({"/bin/bash", CHECKER, root}); }

// A scratch folder, removed with the object.
struct Scratch {
    // mkdtemp writes the final name over the X's in pattern itself, which is why it gets the
    // string's own buffer. If it fails, path stays empty, and tests must check for that before
    // writing. An unset or empty TMPDIR means /tmp.
    Scratch() {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/layers-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
        if (!path.empty()) fs::remove_all(path);
    }
    // Creates the parent folders first, so "platform/utils/a.h" works in an empty tree. The
    // unnamed stream closes at the end of its statement, so the text is in the file before the
    // checker runs.
    void write(const std::string &file, const std::string &text) const {
        fs::create_directories((path / file).parent_path());
        std::ofstream(path / file) << text;
    }
    fs::path path;
};

TEST(Layers, ThisTreeHasNoIncludePointingUp) {
    harness::RunResult r = check(VELMAR_SOURCE_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Checked besides the status, so a checker that reports a line but still exits with 0 fails
    // too.
    EXPECT_EQ(r.out, "");
}

// Each case is a small tree with the exact lines the checker must print for it, including the line
// number: in the first case the include follows two other lines, hence "a.cpp:3".
TEST(Layers, CheckerReportsEveryIncludeOfAHigherOrSiblingFloor) {
    struct Case {
        const char *what;
        std::map<std::string, std::string> files;
        Lines reported;  // nothing reported means a pass
    } cases[] = {
        {"one floor up",
         {{"wan/a.cpp", "#include <string>\n\n#include \"lan/lan.h\"\n"}},
         {"wan/a.cpp:3: includes lan/lan.h: lan/ is not below wan/"}},
        {"a system row including a subsystem",
         {{"boot/a.cpp", "#include \"services/dns.h\"\n"}},
         {"boot/a.cpp:1: includes services/dns.h: services/ is not below boot/"}},
        {"siblings on one floor",
         {{"services/a.cpp", "#include \"qos/qos.h\"\n"}, {"qos/a.h", "#  include \"tools/tools.h\"\n"}},
         {"qos/a.h:1: includes tools/tools.h: tools/ is not below qos/",
          "services/a.cpp:1: includes qos/qos.h: qos/ is not below services/"}},
        {"the platform including a mechanism",
         {{"platform/utils/a.h", "#pragma once\n#include \"core/dispatcher.h\"\n"}},
         {"platform/utils/a.h:2: includes core/dispatcher.h: core/ is not below platform/"}},
        {"relative and angle forms",
         {{"wan/a.cpp", "#include \"../lan/lan.h\"\n#include <app/boot_sequence.h>\n"}},
         {"wan/a.cpp:1: includes ../lan/lan.h: lan/ is not below wan/",
          "wan/a.cpp:2: includes app/boot_sequence.h: app/ is not below wan/"}},
        {"no file of a floor is exempt",
         {{"core/not_built.cpp", "#include \"lan/lan.h\"\n"}},
         {"core/not_built.cpp:1: includes lan/lan.h: lan/ is not below core/"}},
        {"down, own folder, system headers, comments, outside the floors",
         {{"lan/a.cpp",
           "#include \"lan/lan.h\"\n#include \"wan/wan.h\"\n#include \"platform/utils/log.h\"\n"
           "#include <sys/wait.h>\n// #include \"app/boot_sequence.h\"\n"},
          {"app/a.cpp", "#include \"lan/lan.h\"\n#include \"core/dispatcher.h\"\n"},
          {"tests/lan/a_test.cpp", "#include \"app/boot_sequence.h\"\n"},
          {"lab/a.h", "#include \"app/boot_sequence.h\"\n"}},
         {}},
        {"a header found beside the file is of its own folder",
         {{"wan/lan/x.h", ""}, {"wan/a.cpp", "#include \"lan/x.h\"\n"}},
         {}},
    };
    for (const Case &c : cases) {
        // A new folder per case, removed at the end of the pass, so files of one case cannot add
        // reports to the next.
        Scratch tree;
        ASSERT_FALSE(tree.path.empty());
        for (const auto &[file, text] : c.files) tree.write(file, text);
        harness::RunResult r = check(tree.path);
        EXPECT_EQ(r.status, c.reported.empty() ? 0 : 1) << c.what << "\n" << r.out << r.err;
        // Order counts as well: in the siblings case the line for qos/a.h must come before the one
        // for services/a.cpp.
        EXPECT_EQ(harness::lines_of(r.out), c.reported) << c.what;
    }
}

// The check reads the real tree, not just small ones: a copy of it with one
// include planted upward fails, naming that line alone.
TEST(Layers, PlantedUpwardIncludeInACopyOfThisTreeFails) {
    Scratch copy;
    ASSERT_FALSE(copy.path.empty());
    // Keep this list in step with the floor folders: a name that no longer exists makes fs::copy
    // throw and fails the test, while a new folder left out is simply not covered by the copy.
    for (const char *folder : {"platform", "core", "boot", "qos", "wireless", "services", "tools", "firewall", "wan",
                               "lan", "app"})
        fs::copy(fs::path(VELMAR_SOURCE_DIR) / folder, copy.path / folder, fs::copy_options::recursive);
    const fs::path planted = copy.path / "wan/wan_hwaddr.cpp";
    std::string text = harness::source_file("wan/wan_hwaddr.cpp");
    // An empty text would replace the file with the planted include alone, and the copy would no
    // longer match the real tree.
    ASSERT_FALSE(text.empty());
    std::ofstream(planted) << "#include \"lan/lan.h\"\n" << text;

    harness::RunResult r = check(copy.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Exactly one line is expected, which also proves that the rest of the copied tree gives no
    // report.
    EXPECT_EQ(harness::lines_of(r.out), Lines{"wan/wan_hwaddr.cpp:1: includes lan/lan.h: lan/ is not below wan/"});
}

}  // namespace
