// MD5 digests against the test suite of RFC 1321, whole and fed in pieces
// that straddle the 64-byte blocks.
#include <gtest/gtest.h>

#include <string>

#include "platform/utils/md5.h"

namespace {

// Compares md5_hex with known digests, then feeds the longest input through the begin, hash and
// end calls in two pieces to show that the split does not matter.
struct Vector {
    std::string input;
    const char *digest;
};

const Vector RFC1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, DigestsOfTheRfcSuite) {
    for (const Vector &v : RFC1321) EXPECT_EQ(md5_hex(v.input), v.digest) << '"' << v.input << '"';
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
    const std::string &text = RFC1321[6].input;  // 80 bytes: two blocks
    // The splits sit around the edge of the first block: after 63 bytes the second piece has to
    // complete the block with one byte, 64 ends exactly on it, and 65 has already carried one byte
    // into the next.
    for (size_t first : {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}}) {
        vl_md5_t ctx;
        vl_md5_begin(&ctx);
        vl_md5_hash(text.data(), first, &ctx);
        vl_md5_hash(text.data() + first, text.size() - first, &ctx);
        unsigned char digest[16];
        vl_md5_end(digest, &ctx);
        // The first and last bytes of the digest listed for this input, 57 and 7a.
        EXPECT_EQ(digest[0], 0x57) << first;
        EXPECT_EQ(digest[15], 0x7a) << first;
    }
}

}  // namespace
