// List tokenising and bounded strings.
#include <gtest/gtest.h>

#include "platform/utils/strings.h"

namespace {

using Words = std::vector<std::string>;

// Walks list with foreach_first/foreach_last the way callers loop.
Words walk(const char *list, const char *delims, size_t size) {
    // The buffer holds 64 bytes, so size must stay at or below 64 here. The loop stops on an empty
    // word rather than on the returned position, so both calls have to leave word empty when no
    // token is left, even for a null list.
    Words words;
    char word[64];
    for (const char *next = foreach_first(list, word, delims, size); word[0];
         next = foreach_last(next, word, delims, size))
        words.push_back(word);
    return words;
}

// The same list is run through two interfaces, the foreach_first/foreach_last pair and
// foreach_words, and both must give words.
struct ForeachCase {
    const char *list;
    const char *delims;
    size_t size;
    Words words;
};

TEST(Strings, ForeachWalksTokensSkippingRunsAndCutting) {
    const ForeachCase cases[] = {
        {"eth0 eth1 eth2", " ", 64, {"eth0", "eth1", "eth2"}},
        {"  eth0   eth1  ", " ", 64, {"eth0", "eth1"}},
        {"", " ", 64, {}},
        {"   ", " ", 64, {}},
        {"a,b;;c", ",;", 64, {"a", "b", "c"}},
        {"br0>eth0 br1>eth1", " ", 64, {"br0>eth0", "br1>eth1"}},
        {"abcdef gh", " ", 4, {"abc", "gh"}},  // the cut keeps size-1 chars, the rest is skipped
        {"x\ty", " ", 64, {"x\ty"}},
        {"x\ty", nullptr, 64, {"x\ty"}},  // null delimiters: a blank
    };
    for (const ForeachCase &c : cases) {
        EXPECT_EQ(walk(c.list, c.delims, c.size), c.words) << "[" << c.list << "]";
        // Only the pointer form is tested with null delimiters; foreach_words gets the blank
        // spelled out.
        EXPECT_EQ(foreach_words(c.list, c.delims ? c.delims : " ", c.size), c.words) << "[" << c.list << "]";
    }
    EXPECT_EQ(walk(nullptr, " ", 64), Words{});
    // Size 0 means no cut for foreach_words: all six characters come back.
    EXPECT_EQ(foreach_words("abcdef", " ", 0), Words{"abcdef"});
}

struct EntryCase {
    const char *entry;
    int idx;
    std::optional<std::string> field;
};

// Only '>' separates, so "a:b>c" keeps its colon. Empty fields count: "br0>>1" has "" at index 1,
// and "" itself has one empty field at index 0. An index past the last field, or a negative one,
// gives nullopt, which callers can tell apart from an empty field.
TEST(Strings, GetentrybyidxSplitsAtTheFieldSeparatorKeepingEmptyFields) {
    const EntryCase cases[] = {
        {"br0>eth0>1", 0, "br0"},
        {"br0>eth0>1", 1, "eth0"},
        {"br0>eth0>1", 2, "1"},
        {"br0>eth0>1", 3, std::nullopt},
        {"br0>>1", 1, ""},
        {"br0>eth0>", 2, ""},
        {">x", 0, ""},
        {"single", 0, "single"},
        {"single", 1, std::nullopt},
        {"", 0, ""},
        {"a:b>c", 0, "a:b"},
        {"a>b", -1, std::nullopt},
    };
    for (const EntryCase &c : cases)
        EXPECT_EQ(getentrybyidx(c.entry, c.idx), c.field) << c.entry << " #" << c.idx;
}

// Delimiters at the edges make no fields: ":a:b:" holds just a and b, so index 2 is nullopt.
// Unlike with getentrybyidx, an empty entry has no field 0.
TEST(Strings, GetentrybyidxDSplitsAtAnyDelimiterWithRunsAsOne) {
    const EntryCase cases[] = {
        {"10.0.0.0:255.0.0.0:192.168.1.1:1:br0", 2, "192.168.1.1"},
        {"10.0.0.0:255.0.0.0:192.168.1.1:1:br0", 4, "br0"},
        {"10.0.0.0:255.0.0.0:192.168.1.1:1:br0", 5, std::nullopt},
        {"a::b", 1, "b"},
        {":a:b:", 0, "a"},
        {":a:b:", 2, std::nullopt},
        {"a:b>c", 2, "c"},
        {"", 0, std::nullopt},
    };
    for (const EntryCase &c : cases)
        EXPECT_EQ(getentrybyidx_d(c.entry, c.idx, ":>"), c.field) << c.entry << " #" << c.idx;
}

TEST(Strings, CutKeepsWhatABufferOfThatSizeHolds) {
    // The size counts the terminating NUL, so 4 keeps three characters, and both 1 and 0 keep
    // none.
    EXPECT_EQ(vl_cut("abcdef", 4), "abc");
    EXPECT_EQ(vl_cut("abc", 4), "abc");
    EXPECT_EQ(vl_cut("abcd", 4), "abc");
    EXPECT_EQ(vl_cut("abc", 1), "");
    EXPECT_EQ(vl_cut("abc", 0), "");
}

TEST(Strings, BoundedFormatAndAppendAlwaysTerminate) {
    char buf[8];
    // The result is the untruncated length, as with snprintf: "wlan-12345" is 10 long, though only
    // 7 characters fit beside the NUL. A result of at least the buffer size therefore tells of a
    // cut.
    EXPECT_EQ(vl_snprintf(buf, sizeof buf, "%s-%d", "wlan", 12345), 10);
    EXPECT_STREQ(buf, "wlan-12");
    strcpy(buf, "ab");
    // The size is that of the whole buffer, not the room left as in strncat: "ab" plus five
    // characters plus the NUL fill the 8 bytes. Appending to the full buffer then changes nothing.
    EXPECT_STREQ(vl_strncat(buf, "cdefghij", sizeof buf), "abcdefg");
    EXPECT_STREQ(vl_strncat(buf, "x", sizeof buf), "abcdefg");
    EXPECT_EQ(vl_sprintf("%s_%s", "wan", "proto"), "wan_proto");
    EXPECT_EQ(vl_sprintf("%300d", 1).size(), 300u);  // longer than any stack buffer
}

TEST(Strings, BlankSeparatedListHelpers) {
    std::string list;
    strspcattach(list, "eth0");
    // An empty word adds no blank either, or the list would end up with two between the names.
    strspcattach(list, "");
    strspcattach(list, "eth1");
    EXPECT_EQ(list, "eth0 eth1");
    EXPECT_TRUE(strhas(list, "eth1"));
    // Words match whole, so "eth" is not found inside "eth1".
    EXPECT_FALSE(strhas(list, "eth"));
    EXPECT_FALSE(strhas(list, ""));
    EXPECT_TRUE(strhas(" a\tb ", "b"));
}

TEST(Strings, LineBreaksAndNulAreFound) {
    EXPECT_FALSE(has_line_break("one line"));
    EXPECT_TRUE(has_line_break("two\nlines"));
    EXPECT_TRUE(has_line_break("cr\r"));
    // The length is given because a view built from the bare literal would end at the NUL and hide
    // it.
    EXPECT_TRUE(has_line_break(std::string_view("nul\0x", 5)));
}

}  // namespace
