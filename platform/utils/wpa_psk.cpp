/*
 * Derives a WPA pre-shared key as 64 hex digits from a passphrase and network name, by PBKDF2 over
 * HMAC-SHA1. wpa_psk_hex chains hmac_sha1 calls, each of which hashes an inner and then an outer
 * message with sha1. No state is kept between calls.
 */
#include "platform/utils/wpa_psk.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/utils/strings.h"

namespace {

using Digest = std::array<uint8_t, 20>;
constexpr size_t BLOCK = 64;
constexpr int ROUNDS = 4096;
constexpr size_t KEY_BYTES = 32;

// n must be 1 to 31: 0 or 32 would shift a 32-bit value by 32, which is undefined.
uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// SHA-1 (FIPS 180-4) of data.
Digest sha1(std::string_view data) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<uint8_t> msg(data.begin(), data.end());
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    // Padding leaves 8 bytes for the bit length: 3 bytes of data get 0x80 and 52 zeros, making 56,
    // then the length fills the block to 64.
    msg.push_back(0x80);
    while (msg.size() % BLOCK != BLOCK - 8) msg.push_back(0);
    for (int i = 7; i >= 0; --i) msg.push_back(static_cast<uint8_t>(bits >> (i * 8)));
    for (size_t at = 0; at < msg.size(); at += BLOCK) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(msg[at + 4 * i]) << 24 | uint32_t(msg[at + 4 * i + 1]) << 16 |
                   uint32_t(msg[at + 4 * i + 2]) << 8 | uint32_t(msg[at + 4 * i + 3]);
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            const uint32_t t = rotl(a, 5) + f + e + k + w[i];
            // The order matters: each variable is copied on before it is overwritten.
            e = d, d = c, c = rotl(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    Digest out;
    for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

// The view points into d, so d must outlive its use.
std::string_view bytes(const Digest &d) { return {reinterpret_cast<const char *>(d.data()), d.size()}; }

// HMAC-SHA1 (RFC 2104).
Digest hmac_sha1(std::string_view key, std::string_view data) {
    // long_key stands outside the if because key may point into it until the return.
    const Digest long_key = key.size() > BLOCK ? sha1(key) : Digest{};
    if (key.size() > BLOCK) key = bytes(long_key);
    std::string inner(BLOCK, '\x36'), outer(BLOCK, '\x5c');
    // Bytes past a short key keep the plain pad, the same as padding the key with zeros.
    for (size_t i = 0; i < key.size(); ++i) inner[i] ^= key[i], outer[i] ^= key[i];
    return sha1(outer + std::string(bytes(sha1(inner + std::string(data)))));
}

}  // namespace

std::string wpa_psk_hex(std::string_view passphrase, std::string_view ssid) {
    std::string out;
    // A digest has 20 bytes and the key 32, so two blocks run: the first gives 40 digits, the
    // second 24 of its 40.
    for (uint32_t block = 1; out.size() < KEY_BYTES * 2; ++block) {
        std::string salt(ssid);
        for (int i = 3; i >= 0; --i) salt += static_cast<char>(block >> (i * 8));
        Digest u = hmac_sha1(passphrase, salt), t = u;
        // r starts at 1 because u already holds the first of the 4096 rounds.
        for (int r = 1; r < ROUNDS; ++r) {
            u = hmac_sha1(passphrase, bytes(u));
            for (size_t i = 0; i < t.size(); ++i) t[i] ^= u[i];
        }
        for (uint8_t b : t)
            if (out.size() < KEY_BYTES * 2) out += vl_sprintf("%02x", b);
    }
    return out;
}
