/*
 * Computes an MD5 digest piece by piece. The calls go begin, then hash as often as needed, then
 * end, all on one context that carries the four state words, a running byte count and a 64-byte
 * buffer. Input is gathered in the buffer and mixed into the state whenever the buffer fills, so
 * the way a caller splits the data does not change the digest. Ending sends the padding and the
 * message length through that same path before the state is written out.
 */
#include "platform/utils/md5.h"

#include <cstdio>
#include <cstring>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr uint32_t SHIFTS[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14, 20, 5, 9, 14, 20,
    5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};
constexpr uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

uint32_t rotl(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

// Words are little-endian whatever the host's byte order.
uint32_t load_le(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = load_le(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each group of 16 steps has its own mixing function f and its own order g of the message
    // words. Within a group g reaches all 16 words once: the second group starts with words 1, 6,
    // 11, 0.
    for (int i = 0; i < 64; ++i) {
        uint32_t f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + rotl(a + f + K[i] + m[g], SHIFTS[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The old state is added in, not replaced, so each block's result depends on all blocks before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void vl_md5_begin(vl_md5_t *ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->length = 0;
}

void vl_md5_hash(const void *data, size_t len, vl_md5_t *ctx) {
    const auto *p = static_cast<const unsigned char *>(data);
    // The fill level follows from the byte count: after 70 bytes, 6 are waiting in the buffer.
    size_t used = ctx->length % 64;
    ctx->length += len;
    while (len > 0) {
        const size_t take = len < 64 - used ? len : 64 - used;
        memcpy(ctx->buffer + used, p, take);
        used += take;
        p += take;
        len -= take;
        if (used == 64) {
            transform(ctx->state, ctx->buffer);
            used = 0;
        }
    }
}

void vl_md5_end(unsigned char out[16], vl_md5_t *ctx) {
    // Must be taken before the padding, because the padding calls advance length too.
    const uint64_t bits = ctx->length * 8;
    const unsigned char pad = 0x80;
    vl_md5_hash(&pad, 1, ctx);
    // A 3-byte message has length 4 after the 0x80; 52 zeros bring it to 56 and the eight length
    // bytes complete the block. From 60 bytes the padding runs on into a second block.
    const unsigned char zero = 0;
    while (ctx->length % 64 != 56) vl_md5_hash(&zero, 1, ctx);
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (8 * i));
    vl_md5_hash(tail, sizeof tail, ctx);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(ctx->state[i] >> (8 * j));
}

std::string md5_hex(std::string_view data) {
    vl_md5_t ctx;
    vl_md5_begin(&ctx);
    vl_md5_hash(data.data(), data.size(), &ctx);
    unsigned char digest[16];
    vl_md5_end(digest, &ctx);
    std::string hex;
    // Two digits and the terminating NUL.
    char two[3];
    for (unsigned char byte : digest) {
        snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}
