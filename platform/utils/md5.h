// MD5 digests (RFC 1321): the 16-byte digest of a buffer fed in pieces. It
// names a file's contents (a settings backup seen before); it is no
// protection against anyone who makes a file on purpose.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

struct vl_md5_t {
    uint32_t state[4];
    uint64_t length;  // bytes hashed so far
    unsigned char buffer[64];
};

void vl_md5_begin(vl_md5_t *ctx);
void vl_md5_hash(const void *data, size_t len, vl_md5_t *ctx);
// Writes the 16-byte digest into out; ctx is spent.
void vl_md5_end(unsigned char out[16], vl_md5_t *ctx);

// The digest of data as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view data);
