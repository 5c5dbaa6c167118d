// The persistent image: every setting, written whole by nvram_commit() and
// read back when an empty running store is first opened.
//
// Format (integers are unsigned 32-bit little-endian, whatever the board's
// byte order):
//   "VNVI"           magic
//   version          1
//   count            number of records
//   count records    key length, value length, key bytes, value bytes
//   crc              CRC-32 (IEEE 802.3) of every byte before it
// Keys and values are raw bytes, so a value may hold line breaks, "=" or any
// other byte but NUL. Records are in key order. An image is accepted only
// whole: a wrong size, magic, version, count, CRC, record length, or a
// record the store would refuse rejects all of it.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nvram_internal {

struct ImageWriter {
    std::string bytes;
    uint32_t count = 0;

    ImageWriter();
    void add(std::string_view key, std::string_view value);
    // The finished image (count and CRC filled in); the writer is spent.
    std::string finish();
};

using ImageRecords = std::vector<std::pair<std::string_view, std::string_view>>;

// Decodes image into records (views into image); "" when the image is
// sound, otherwise the reason it was rejected (records then empty).
const char *decode_image(std::string_view image, ImageRecords &records);

}  // namespace nvram_internal
