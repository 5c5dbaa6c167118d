// Pure pieces of the QoS library: the mark fields, port ranges as u32
// blocks, and the service list reader.
#include <gtest/gtest.h>

#include <set>

#include "platform/qos/header_filters.h"
#include "platform/qos/qos_marks.h"
#include "platform/qos/qos_records.h"

namespace {

// Reads the hex mask after the slash of a "value/mask" mark, so "0x0/0xfff00" gives 0xfff00. An
// empty mark, as given for a bad level, makes stoul throw.
unsigned long field_mask(const std::string &mark) {
    return std::stoul(mark.substr(mark.find('/') + 1), nullptr, 16);
}

TEST(QosMarks, FieldsNeverOverlapEachOtherOrTheOtherMarksOfTheSystem) {
    const unsigned long masks[] = {
        field_mask(qos_nfmark(1)), field_mask(get_NFServiceMark("FORWARD", 1)), field_mask(get_NFServiceMark("HOTSPOT", 1)),
        0x100000,  // the firewall's WAN priority mark
        0x1,       // policy routing's mark
    };
    // Compares each pair once; a shared bit would let setting one mark change another's field.
    for (size_t i = 0; i < std::size(masks); ++i)
        for (size_t j = i + 1; j < std::size(masks); ++j) EXPECT_EQ(masks[i] & masks[j], 0u) << i << " " << j;
    EXPECT_EQ(get_NFServiceMark("QOS", 30), qos_nfmark(30));
}

TEST(QosMarks, EveryLevelHasItsOwnMarkAndTheU32MatchAgrees) {
    std::set<std::string> seen;
    for (int level = 0; level <= QOS_LEVEL_MAX; ++level) {
        std::string mark = qos_nfmark(level);
        // The insert fails on a mark already seen, so two levels sharing one mark stop the test
        // here.
        ASSERT_TRUE(seen.insert(mark).second) << level;
        EXPECT_EQ(mark, get_tcfmark(level, 1) + "/" + get_tcfmark(level, 2)) << level;
    }
    EXPECT_EQ(qos_nfmark(0), "0x0/0xfff00") << "unclassified traffic is the field at zero";
    // One step beyond either end of the level range gives an empty string, not a clamped mark.
    for (int bad : {-1, QOS_LEVEL_MAX + 1}) {
        EXPECT_EQ(qos_nfmark(bad), "");
        EXPECT_EQ(get_tcfmark(bad, 1), "");
    }
    EXPECT_EQ(get_tcfmark(10, 3), "");
    EXPECT_EQ(get_NFServiceMark("FORWARD", 16), "");
    EXPECT_EQ(get_NFServiceMark("OTHER", 1), "");
}

TEST(QosPortBlocks, UnionIsExactlyTheRange) {
    const std::pair<int, int> ranges[] = {{21, 21}, {20, 21}, {0, 65535}, {1000, 2000}, {1, 65534}, {6881, 6999}};
    for (auto [first, last] : ranges) {
        std::vector<bool> covered(65536, false);
        for (auto [value, mask] : qos_port_blocks(first, last)) {
            // A value bit outside the mask could never equal p & mask, so such a block would match
            // no port.
            ASSERT_EQ(value & ~mask & 0xffff, 0u) << "block " << value << "/" << mask << " not aligned";
            for (unsigned p = 0; p < 65536; ++p)
                if ((p & mask) == value) {
                    // The final comparison sees only the union, so overlaps have to be caught
                    // here. For example, 20/0xfffe takes both 20 and 21, and a further block for
                    // 21 would fail.
                    EXPECT_FALSE(covered[p]) << "port " << p << " in two blocks";
                    covered[p] = true;
                }
        }
        for (int p = 0; p < 65536; ++p) ASSERT_EQ(covered[p], p >= first && p <= last) << first << ":" << last << " port " << p;
    }
    // A zero mask matches every port, so the full range needs just one block.
    EXPECT_EQ(qos_port_blocks(0, 65535).size(), 1u);
}

TEST(QosRecords, ServicesReadAsTheServiceListHoldsThem) {
    std::vector<QosService> s = qos_services("ftp tcp 21:21 20 |dns both 53 10| skype l7 0:0 40 |bad tcp 22 7 |"
                                             "ssh tcp 22:22 10 extra |p2p-x p2p any 40 | ", false);
    // Of six records, "bad" and the ssh one with an extra word are dropped, and the blank tail
    // adds none.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].name, "ftp");
    EXPECT_EQ(s[0].level, 20);
    EXPECT_EQ(s[1].port, "53");
    EXPECT_EQ(s[2].proto, "l7");
    EXPECT_EQ(s[3].port, "any") << "ports of a protocol without ports are not read";
}

}  // namespace
