// Board description: parsing, and the accessors over a board file.
#include "platform/board/board.h"

#include <gtest/gtest.h>

#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::spit;
using utils_test::TempDir;

namespace {

using Pairs = std::map<std::string, std::string>;

struct ParseCase {
    const char *text;
    Pairs pairs;
};

TEST(Board, ParseReadsKeyValueLines) {
    // The rules these rows fix: blanks and a carriage return around key and value are dropped, the
    // first '=' splits the line ("key=a=b" gives "a=b"), a line without a key or without '=' is
    // ignored, and the later of two equal keys wins.
    const ParseCase cases[] = {
        {"brand=7\nname=Avila GW2348-4\n", {{"brand", "7"}, {"name", "Avila GW2348-4"}}},
        {"  brand \t=  7 \r\n", {{"brand", "7"}}},
        {"# a comment=no\n  # indented comment\nbrand=7", {{"brand", "7"}}},
        {"name=Board #2", {{"name", "Board #2"}}},  // '#' inside a value is text
        {"no equals sign\n=value without key\n\n", {}},
        {"mtd=nvram:3 velmar:5", {{"mtd", "nvram:3 velmar:5"}}},
        {"key=a=b", {{"key", "a=b"}}},
        {"empty=\nbrand=1\nbrand=2", {{"empty", ""}, {"brand", "2"}}},
        {"", {}},
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(board_parse(c.text), c.pairs) << c.text;
}

// What the accessors answer for a board file (each in a fresh process: the
// file is read once per process).
std::string accessors_for(const std::string &content) {
    TempDir tmp;
    spit(tmp / "board", content);
    return run_in_child([&] {
               // Set inside the child and before the first accessor, because the file is read once
               // per process; the test process keeps its own environment.
               setenv("VELMAR_BOARD_FILE", (tmp / "board").c_str(), 1);
               // The bars keep empty answers visible by position. "velma" is asked for to show
               // that a partition name must match in full, not just as a prefix of "velmar".
               return std::to_string(getRouterBrand()) + "|" + getBoardName() + "|" + getSystemMac() + "|" +
                      std::to_string(getMTD("velmar")) + "|" + std::to_string(getMTD("nvram")) + "|" +
                      std::to_string(getMTD("velma")) + "|" + std::to_string(check_hw_type()) + "|" +
                      board_get("radio_count");
           })
        .report;
}

TEST(Board, AccessorsAnswerFromTheFile) {
    // In the last row each bad value falls back alone: "twelve" gives 0, an address of five bytes
    // gives an empty string, and "velmar:x" and "nvram" without a number give -1. "0x10" is read
    // as hexadecimal, so 16.
    const std::pair<const char *, const char *> cases[] = {
        {"brand=12\nname=Cambria\nbase_mac=00:0D:B9:01:02:03\nmtd=nvram:3 velmar:5\nhw_type=2\nradio_count=2\n",
         "12|Cambria|00:0D:B9:01:02:03|5|3|-1|2|2"},
        {"", "0|||-1|-1|-1|0|"},
        {"brand=twelve\nbase_mac=00:0d:b9:01:02\nmtd=velmar:x nvram\nhw_type=0x10\n", "0|||-1|-1|-1|16|"},
    };
    for (auto [content, answers] : cases)
        EXPECT_EQ(accessors_for(content), answers) << content;
}

TEST(Board, MissingFileMeansNoKeys) {
    auto r = run_in_child([] {
        setenv("VELMAR_BOARD_FILE", "/nonexistent/velmar/board", 1);
        return std::to_string(getRouterBrand()) + "|" + board_get("name") + "|" + std::to_string(getMTD("velmar"));
    });
    // The same answers as for an empty file: 0, an empty string and -1.
    EXPECT_EQ(r.report, "0||-1");
}

}  // namespace
